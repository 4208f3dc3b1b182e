/*
 * Puts the toolkit's TForm on a Qt top-level widget. TForm creates a FormWindow that passes close
 * and drag events back to the form's private handle_close and handle_drop, which run OnClose and
 * OnDragDrop through guarded_dispatch. A drop is accepted only as a copy. Its data is read out of
 * the mime data while the event lasts, then handed to the handler on a zero-delay timer.
 * SimulateDrop sends the enter, move and drop events to the window handle, so it takes the same
 * path as a real drag. TScreen reports the primary screen's geometry, or 0 when Qt has no primary
 * screen.
 */
#include "form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <string>
#include <vector>

#include "dispatch.h"
#include "qt_text.h"
#include "qt_transfer.h"

// ---------------------------------------------------------------------------------------------
// TScreen

TScreen* Screen = new TScreen;

int TScreen::Width() const {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

int TScreen::Height() const {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

// ---------------------------------------------------------------------------------------------
// TForm

class FormWindow : public QWidget {
public:
    // Without setAcceptDrops the widget receives no drag events, and none of the drag overrides
    // below would run.
    explicit FormWindow(TForm* owner) : owner_(owner) { setAcceptDrops(true); }

protected:
    // Qt closes the window only when the event is accepted, so an OnClose that sets caNone keeps
    // the window open.
    void closeEvent(QCloseEvent* e) override {
        if (owner_->handle_close())
            e->accept();
        else
            e->ignore();
    }

    // A drag is taken as a copy or not at all: a move would have a file manager delete the file.
    bool take_as_copy(QDropEvent* e) {
        // Refuses when no handler is set, when the source does not offer a copy, or when may_carry
        // finds nothing usable in the mime data. Ignoring the enter event means Qt delivers no
        // drop.
        if (!owner_->OnDragDrop || !(e->possibleActions() & Qt::CopyAction) || !e->mimeData() ||
            !may_carry(*e->mimeData())) {
            e->ignore();
            return false;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
    }
    // Enter and move both re-check, because each move is accepted or refused on its own and the
    // drop follows only an accepted one.
    void dragEnterEvent(QDragEnterEvent* e) override { take_as_copy(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { take_as_copy(e); }
    void dropEvent(QDropEvent* e) override {
        if (!take_as_copy(e))
            return;
        // The data lasts only as long as the drop; what it carries is fetched now.
        TTransferData data = transfer_of(*e->mimeData());
        // An empty transfer is refused, so the source sees the drop as not taken.
        if (data.Empty()) {
            e->ignore();
            return;
        }
        // The program the drag came from waits for the drop to end; the handler and any box it
        // shows come after.
        QTimer::singleShot(0, this,
                           [owner = owner_, data = std::move(data)] { owner->handle_drop(data); });
    }

private:
    TForm* owner_;
};

// WA_DeleteOnClose is off, so closing only hides the widget and widget_ stays valid for a later
// Show.
TForm::TForm(TComponent* owner) : TControl(owner, nullptr) {
    widget_ = new FormWindow(this);
    widget_->setAttribute(Qt::WA_DeleteOnClose, false);
}

void TForm::handle_drop(const TTransferData& data) {
    guarded_dispatch([&] {
        if (OnDragDrop)
            OnDragDrop(this, data);
    });
}

bool TForm::SimulateDrop(const TTransferData& data, int x, int y) {
    QWindow* window = widget_->windowHandle();
    // windowHandle is null until the widget has been shown; with no window there is nothing to
    // send events to.
    if (!window || !widget_->isVisible())
        return false;
    const std::unique_ptr<QMimeData> mime = mime_of(data);
    const QPoint at(x, y);
    // Copy and move are both offered, as a drag from another program would offer them, so
    // take_as_copy's narrowing to copy is exercised.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, offered, mime.get(), Qt::LeftButton, Qt::NoModifier);
    if (enter.isAccepted())
        QCoreApplication::sendEvent(window, &move);
    // Ends the drag with a leave event whenever enter or move was refused.
    if (!enter.isAccepted() || !move.isAccepted()) {
        // As the engine ends a drag that goes elsewhere.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        return false;
    }
    QDropEvent drop(QPointF(at), offered, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    // True only for an accepted copy; the handler itself runs later, from the timer set in
    // dropEvent.
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

// Letters and digits map straight to Qt key codes, because Qt::Key_A..Key_Z and Key_0..Key_9 equal
// their ASCII codes.
void TForm::AddShortCut(TShortCut shortcut, TNotifyEvent handler) {
    int modifiers = 0;
    if (shortcut.shift & ssCtrl)
        modifiers |= Qt::ControlModifier;
    if (shortcut.shift & ssShift)
        modifiers |= Qt::ShiftModifier;
    if (shortcut.shift & ssAlt)
        modifiers |= Qt::AltModifier;
    auto* key = new QShortcut(QKeySequence(modifiers | static_cast<int>(shortcut.key)), widget_);
    // WindowShortcut fires whichever child of the window holds focus. With auto-repeat off, a held
    // key fires once.
    key->setContext(Qt::WindowShortcut);
    key->setAutoRepeat(false);
    // The QShortcut is a child of widget_, so it and this lambda are destroyed with the window.
    QObject::connect(key, &QShortcut::activated, [this, handler = std::move(handler)] {
        guarded_dispatch([&] {
            if (handler)
                handler(this);
        });
    });
}

TForm::~TForm() = default;

// Width and height are only stored; the widget's size comes from SetClientSize.
void TForm::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    widget_->move(left_, top_);
}

// setFixedSize sets both minimum and maximum, so the user cannot resize the window.
void TForm::SetClientSize(int width, int height) { widget_->setFixedSize(width, height); }
int TForm::ClientWidth() const { return widget_->width(); }
int TForm::ClientHeight() const { return widget_->height(); }

void TForm::CaptionChanged() { widget_->setWindowTitle(qs(caption_)); }

void TForm::Show() {
    widget_->move(left_, top_);
    widget_->show();
}

void TForm::Close() { widget_->close(); }

bool TForm::Showing() const { return widget_->isVisible(); }

bool TForm::handle_close() {
    // Defaults to caHide, so a form without OnClose closes; only caNone keeps it open.
    TCloseAction action = TCloseAction::caHide;
    guarded_dispatch([&] {
        if (OnClose)
            OnClose(this, action);
    });
    return action != TCloseAction::caNone;
}

void TForm::SetFont(const std::string& face, int pixel_height) {
    QFont font;
    font.setFamilies({qs(face)});
    font.setPixelSize(pixel_height);
    font.setStyleStrategy(QFont::PreferMatch);
    widget_->setFont(font);
    // Tooltips are windows of their own; they take the window's face too.
    QToolTip::setFont(font);
}

bool TForm::SaveScreenshot(const std::string& path) {
    // Polishing first applies the style even when the widget has never been shown.
    widget_->ensurePolished();
    const QPixmap pixmap = widget_->grab();
    return pixmap.save(qs(path));
}

TBitmap TForm::Screenshot() {
    widget_->ensurePolished();
    // Converted to RGB32, each pixel is one QRgb, which is then split into the bitmap's B, G, R
    // byte order.
    const QImage image = widget_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* out = bitmap.ScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            out[3 * x + 0] = static_cast<std::uint8_t>(qBlue(in[x]));
            out[3 * x + 1] = static_cast<std::uint8_t>(qGreen(in[x]));
            out[3 * x + 2] = static_cast<std::uint8_t>(qRed(in[x]));
        }
    }
    return bitmap;
}

// Walks depth-first, so each control's focusable descendants follow it directly. stable_sort keeps
// equal TabOrder values in Controls() order. A chain [a, b, c] gives setTabOrder(a, b) and then
// (b, c).
void TForm::ApplyTabOrder() {
    std::vector<TControl*> chain;
    const std::function<void(TControl*)> walk = [&](TControl* parent) {
        std::vector<TControl*> kids = parent->Controls();
        std::stable_sort(kids.begin(), kids.end(),
                         [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
        for (TControl* c : kids) {
            if (c->Focusable())
                chain.push_back(c);
            walk(c);
        }
    };
    walk(this);
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1]->Widget(), chain[i]->Widget());
}

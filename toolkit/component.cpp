/*
 * Implements the ownership tree and the control tree. A component registers with its owner when it
 * is built. An owner deletes its components last-created first, and each one removes itself from
 * its owner's list and then notifies ComponentRemoved. A control also keeps a list of child
 * controls that mirrors Qt widget parenting. It caches its bounds and visibility so they can be
 * applied again when it changes parent. The first time a hint or hint source is set, it installs a
 * HintWatcher event filter that asks CurrentHint for the tooltip text.
 */
#include "component.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "qt_text.h"

namespace {

// Shows a control's hint when its widget asks for a tooltip, and keeps the text in step with
// the pointer while it shows. Owned by the widget. Only looks: every event goes on as before.
class HintWatcher : public QObject {
public:
    HintWatcher(const TControl* control, QWidget* widget) : QObject(widget), control_(control) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            show(widget, help->pos(), help->globalPos());
            // Consumes the tooltip event so that the widget's own tooltip handling does not show a
            // second one; other events pass on.
            return true;
        }
        // Refreshes the text only while a tooltip of this watcher's is still visible. The
        // fractional pointer position is floored to whole pixels.
        if (event->type() == QEvent::MouseMove && showing_ && QToolTip::isVisible()) {
            const auto* move = static_cast<QMouseEvent*>(event);
            const QPoint at(static_cast<int>(std::floor(move->position().x())),
                            static_cast<int>(std::floor(move->position().y())));
            show(widget, at, move->globalPosition().toPoint());
        }
        return false;
    }

private:
    void show(QWidget* widget, QPoint at, QPoint global) {
        const std::string text = control_->CurrentHint(at.x(), at.y());
        // An empty hint hides any tooltip and stops the refreshes on mouse moves.
        showing_ = !text.empty();
        // The hint's own lines, as they are: never wrapped to a width of Qt's choosing.
        if (showing_)
            QToolTip::showText(
                global, "<p style='white-space:pre'>" + qs(text).toHtmlEscaped() + "</p>", widget);
        else
            QToolTip::hideText();
    }

    const TControl* control_;
    bool showing_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TComponent

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        // The child's destructor erases it from components_, so the loop ends; components
        // therefore go in reverse order of creation.
        delete last;  // removes itself from components_
    }
    if (owner_) {
        auto& list = owner_->components_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        // Runs after the whole derived destructor chain of this object, so the owner may use only
        // the address.
        owner_->ComponentRemoved(this);
    }
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    for (TComponent* c : components_)
        if (c->Name() == name)
            return c;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* owner, QWidget* widget) : TComponent(owner), widget_(widget) {}

void TControl::SetHint(std::string text) {
    hint_ = std::move(text);
    watch_hint_requests();
}

void TControl::SetHintSource(THintSource source) {
    hint_source_ = std::move(source);
    watch_hint_requests();
}

std::string TControl::CurrentHint(int x, int y) const {
    // A set source takes precedence even when it returns empty text, which then shows no tooltip.
    return hint_source_ ? hint_source_(x, y) : hint_;
}

void TControl::watch_hint_requests() {
    // Installs at most one watcher per control. The watcher is parented to the widget, so it is
    // deleted with the widget.
    if (hint_watched_ || !widget_)
        return;
    widget_->installEventFilter(new HintWatcher(this, widget_));
    hint_watched_ = true;
}

TControl::~TControl() {
    // Controls owned by this one go first, children before their parents.
    while (!Components().empty())
        delete Components().back();
    // Child controls owned elsewhere keep their own widgets.
    for (TControl* child : children_) {
        // Children owned elsewhere are detached and unparented, so deleting widget_ below does not
        // also delete their widgets.
        child->parent_ = nullptr;
        if (child->widget_) {
            child->widget_->hide();
            child->widget_->setParent(nullptr);
        }
    }
    if (parent_) {
        auto& list = parent_->children_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // Qt also deletes this widget's remaining child widgets and the HintWatcher.
    delete widget_;
}

void TControl::SetParent(TControl* parent) {
    if (parent_ == parent)
        return;
    if (parent_) {
        auto& list = parent_->children_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    parent_ = parent;
    if (parent_)
        parent_->children_.push_back(this);
    // Qt hides a widget when it changes parent, so the geometry and visibility are applied again.
    // A control without a parent stays hidden whatever visible_ holds.
    widget_->setParent(parent_ ? parent_->widget_ : nullptr);
    widget_->setGeometry(left_, top_, width_, height_);
    widget_->setVisible(visible_ && parent_);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    // Negative sizes are clamped: SetBounds(10, 10, -5, 20) stores a width of 0.
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    widget_->setGeometry(left_, top_, width_, height_);
}

void TControl::SetVisible(bool v) {
    visible_ = v;
    // Without a parent only the flag changes, and SetParent applies it later.
    if (parent_)
        widget_->setVisible(v);
}

void TControl::SetCaption(const std::string& text) {
    caption_ = text;
    // Lets subclasses push the new text to their widget.
    CaptionChanged();
}

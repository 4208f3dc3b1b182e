/*
 * Wraps Qt push buttons and radio buttons as controls and passes user clicks to OnClick through
 * guarded_dispatch. A push button reports every clicked signal. A radio button reports only when
 * the user turns it on. SetChecked calls OnClick itself after changing the state, and
 * programmatic_ stops the toggled signals raised during that change from reporting it a second
 * time. KeepCaptionWithin draws a caption's letters closer together so that it ends within a given
 * width.
 */
#include "buttons.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <string>

#include "dispatch.h"
#include "qt_text.h"

// ---------------------------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* owner) : TControl(owner, new QPushButton) {
    auto* button = static_cast<QPushButton*>(widget_);
    // Keeps the button from becoming a dialog's default button when it takes focus.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, [this] {
        guarded_dispatch([this] {
            if (OnClick)
                OnClick(this);
        });
    });
}

void TButton::CaptionChanged() { static_cast<QPushButton*>(widget_)->setText(qs(caption_)); }

// ---------------------------------------------------------------------------------------------
// TRadioButton

namespace {

// A narrow gap between the mark and the text, so that the layout's widths hold the captions.
constexpr int radio_spacing = 3;

}  // namespace

TRadioButton::TRadioButton(TComponent* owner) : TControl(owner, new QRadioButton) {
    auto* radio = static_cast<QRadioButton*>(widget_);
    // Exclusivity applies among the radio buttons that share one parent widget.
    radio->setAutoExclusive(true);
    radio->setStyleSheet(QStringLiteral("QRadioButton { spacing: %1px; }").arg(radio_spacing));
    // toggled fires on the way off as well as on, and for changes made by the program;
    // user_toggled filters these cases.
    QObject::connect(radio, &QRadioButton::toggled, [this](bool on) { user_toggled(on); });
}

void TRadioButton::CaptionChanged() { static_cast<QRadioButton*>(widget_)->setText(qs(caption_)); }

void TRadioButton::KeepCaptionWithin(int width) {
    auto* radio = static_cast<QRadioButton*>(widget_);
    QFont font = radio->font();
    // Measures with zero spacing so that tightening left by an earlier call does not shrink the
    // natural width.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QString text = radio->text();
    QStyleOptionButton option;
    option.initFrom(radio);
    const int mark =
        radio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, radio);
    const int room = width - mark - radio_spacing;
    const int letters = static_cast<int>(text.size());
    const int natural = QFontMetrics(font).horizontalAdvance(text);
    if (letters == 0 || natural <= room)
        return;
    // Each letter but the last gives up the same fraction of a pixel.
    const qreal closer = std::min<qreal>(1.0, qreal(natural - room) / std::max(1, letters - 1));
    font.setLetterSpacing(QFont::AbsoluteSpacing, -closer);
    radio->setFont(font);
}

bool TRadioButton::Checked() const { return static_cast<QRadioButton*>(widget_)->isChecked(); }

void TRadioButton::user_toggled(bool on) {
    // An exclusive switch turns the old button off and the new one on, and only the new one is
    // reported.
    if (!on || programmatic_)
        return;
    guarded_dispatch([this] {
        if (OnClick)
            OnClick(this);
    });
}

void TRadioButton::SetChecked(bool checked) {
    auto* radio = static_cast<QRadioButton*>(widget_);
    // Already in the requested state, so no OnClick fires, even for a repeated check.
    if (radio->isChecked() == checked)
        return;
    // Covers both branches, so that toggled signals raised here do not reach OnClick through
    // user_toggled; the call below then reports a programmatic check exactly once.
    programmatic_ = true;
    if (!checked) {
        // An exclusive button cannot be unchecked on its own.
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    } else {
        radio->setChecked(true);
    }
    programmatic_ = false;
    if (checked && OnClick)
        OnClick(this);
}

/*
 * Builds the main window and makes its first filter run. The constructor loads the layout and puts
 * the start's radio button and slider positions in place before any handler is bound. It then
 * binds handlers and hints, centres the window, starts the engine and sets the source picture.
 * run_filter reads Image1's bitmap and the twelve slider positions, turns the positions into gains
 * and has the engine draw into the canvases of Image2 and Image3.
 */
#include "form1.h"

#include "band.h"
#include "engine.h"
#include "working_state.h"

TForm1* Form1 = nullptr;

// Each size is halved with truncation before the subtraction: a 1367-wide screen and an 808-wide
// window give 683 - 404 = 279.
int centre_position(int screen_size, int window_size) { return screen_size / 2 - window_size / 2; }

TForm1::TForm1(TComponent* owner, const WindowStart& start) : TForm(owner) {
    load_layout();
    set_start(start);
    bind_handlers();
    set_hints();
    SetLeft(centre_position(Screen->Width(), Width()));
    SetTop(centre_position(Screen->Height(), Height()));
    start_engine();
    // A sample's picture is copied from its holder, as its radio button copies it.
    if (start.sample)
        Image1->Picture()->Assign(sample_holder(*start.sample)->Picture());
    else
        Image1->Picture()->AssignBitmap(start.picture);
    // The start run comes after the picture is assigned, because run_filter reads Image1's bitmap.
    run_filter();
}

// With no sample, every radio button is cleared, because the layout starts with RadioButton1
// checked.
void TForm1::set_start(const WindowStart& start) {
    if (start.sample) {
        sample_radio(*start.sample)->SetChecked(true);
    } else {
        for (Sample sample : all_samples)
            sample_radio(sample)->SetChecked(false);
    }
    for (int band = 0; band < band_count; ++band)
        band_slider(band)->SetPosition(start.positions[band]);
}

TScrollBar* TForm1::band_slider(int band) const {
    TScrollBar* const sliders[band_count] = {ScrollBar1, ScrollBar2,  ScrollBar3,  ScrollBar4,
                                             ScrollBar5, ScrollBar6,  ScrollBar7,  ScrollBar8,
                                             ScrollBar9, ScrollBar10, ScrollBar11, ScrollBar12};
    return sliders[band];
}

// The array follows Sample's order, not the buttons' numbers: Circles1 is RadioButton6 and
// Circles2 is RadioButton5, matching their click handlers.
TRadioButton* TForm1::sample_radio(Sample sample) const {
    TRadioButton* const radios[sample_count] = {RadioButton1, RadioButton4, RadioButton6,
                                                RadioButton5, RadioButton7, RadioButton8,
                                                RadioButton9};
    return radios[static_cast<int>(sample)];
}

TImage* TForm1::sample_holder(Sample sample) const {
    TImage* const holders[sample_count] = {Image4, Image5, Image6, Image7, Image8, Image9, Image10};
    return holders[static_cast<int>(sample)];
}

void run_filter() {
    SliderPositions positions{};
    for (int k = 0; k < band_count; ++k)
        positions[k] = Form1->band_slider(k)->Position();
    TBitmap& source = *Form1->Image1->Picture()->Bitmap();
    compute_pictures(source, gains_from_positions(positions),
                     {*Form1->Image2->Canvas(), *Form1->Image3->Canvas()});
}

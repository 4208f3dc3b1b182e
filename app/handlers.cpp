// What each control does. Handlers check nothing themselves: an error ends the handler at the
// failing step and the toolkit shows it.

#include <string>

#include "band.h"
#include "exceptions.h"
#include "fit.h"
#include "form1.h"
#include "numeric.h"
#include "render_options.h"
#include "transfer.h"
#include "veld_version.h"

int down_x = 0;
int down_y = 0;
int move_x = 0;
int move_y = 0;

const char* const closing_message =
    "               VELD Ver. " VELD_VERSION
    "\n\nBy the VELD developers: a window onto the Fourier spectrum";

namespace {

std::string pair_text(int x, int y) { return std::to_string(x) + " , " + std::to_string(y); }

}  // namespace

void TForm1::ScrollBar1Change(TObject*) { run_filter(); }
void TForm1::ScrollBar2Change(TObject*) { run_filter(); }
void TForm1::ScrollBar3Change(TObject*) { run_filter(); }
void TForm1::ScrollBar4Change(TObject*) { run_filter(); }
void TForm1::ScrollBar5Change(TObject*) { run_filter(); }
void TForm1::ScrollBar6Change(TObject*) { run_filter(); }
void TForm1::ScrollBar7Change(TObject*) { run_filter(); }
void TForm1::ScrollBar8Change(TObject*) { run_filter(); }
void TForm1::ScrollBar9Change(TObject*) { run_filter(); }
void TForm1::ScrollBar10Change(TObject*) { run_filter(); }
void TForm1::ScrollBar11Change(TObject*) { run_filter(); }
void TForm1::ScrollBar12Change(TObject*) { run_filter(); }

// Each slider that really moves runs the filter from inside SetPosition, before the next one is
// set; a failing run ends the preset there.
void TForm1::set_group(int first_band, int gain) {
    for (int band = first_band; band < first_band + bands_per_group; ++band)
        band_slider(band)->SetPosition(position_of_gain(gain));
}

namespace {

// The first band of each group: Low, Middle, High.
constexpr int low_group = 0;
constexpr int middle_group = bands_per_group;
constexpr int high_group = 2 * bands_per_group;

}  // namespace

void TForm1::Button9Click(TObject*) { set_group(low_group, preset_gains[0]); }
void TForm1::Button1Click(TObject*) { set_group(low_group, preset_gains[1]); }
void TForm1::Button4Click(TObject*) { set_group(low_group, preset_gains[2]); }
void TForm1::Button8Click(TObject*) { set_group(middle_group, preset_gains[0]); }
void TForm1::Button5Click(TObject*) { set_group(middle_group, preset_gains[1]); }
void TForm1::Button2Click(TObject*) { set_group(middle_group, preset_gains[2]); }
void TForm1::Button7Click(TObject*) { set_group(high_group, preset_gains[0]); }
void TForm1::Button6Click(TObject*) { set_group(high_group, preset_gains[1]); }
void TForm1::Button3Click(TObject*) { set_group(high_group, preset_gains[2]); }

// The copy is a whole picture of Image1's own; converting it later never reaches the holder.
void TForm1::choose_sample(Sample sample) {
    Image1->Picture()->Assign(sample_holder(sample)->Picture());
    run_filter();
}

void TForm1::RadioButton1Click(TObject*) { choose_sample(Sample::Wave); }
void TForm1::RadioButton4Click(TObject*) { choose_sample(Sample::Steps); }
void TForm1::RadioButton6Click(TObject*) { choose_sample(Sample::Circles1); }
void TForm1::RadioButton5Click(TObject*) { choose_sample(Sample::Circles2); }
void TForm1::RadioButton7Click(TObject*) { choose_sample(Sample::Jupiter); }
void TForm1::RadioButton8Click(TObject*) { choose_sample(Sample::Saturn); }
void TForm1::RadioButton9Click(TObject*) { choose_sample(Sample::Moon); }

namespace {

// How the boxes speak of what was handed over.
struct Handover {
    const char* picture;     // a picture given as data
    const char* many_files;  // after the count of files
    const char* nothing;     // nothing to read at all
};
const Handover dropped = {"The dropped picture", " files were dropped; drop one picture at a time",
                          "Nothing that was dropped is a picture or a picture file"};
const Handover pasted = {"The picture on the clipboard",
                         " files are on the clipboard; copy one picture at a time",
                         "The clipboard holds no picture and no picture file's name"};

// What a drop or a paste hands over, fitted to the window's square in grey levels: a file as
// veld-render --input FILE --fit reads and fits it, a picture given as data by the same
// decoders (the bytes of a picture file) and the same fit. A file comes before a picture, a
// picture before a URL; a URL that names no local file cannot be read.
TBitmap handed_picture(const TTransferData& data, const Handover& words) {
    if (data.Files.size() > 1)
        throw Exception(std::to_string(data.Files.size()) + words.many_files);
    if (data.Files.size() == 1) {
        SourceOptions source;
        source.input = data.Files[0];
        source.fit = true;
        return read_source_picture(source);
    }
    if (data.HasPicture()) {
        // Decoded at a reduced size where that is cheap, as veld-render decodes a file to fit.
        const WidePicture picture = data.Picture(words.picture, 2 * image_size);
        try {
            return fit_picture(picture, image_size);
        } catch (const Exception& e) {
            throw EInvalidGraphic(std::string(words.picture) + ": " + e.what());
        }
    }
    if (!data.Urls.empty())
        throw Exception(data.Urls[0] + ": only local files can be read (save the picture first)");
    throw Exception(words.nothing);
}

}  // namespace

// Like a sample's radio button: the picture copied into Image1, then one run. The picture is
// none of the samples, so none stays checked, and each can be chosen again.
void TForm1::take_picture(const TBitmap& picture) {
    for (Sample sample : all_samples)
        sample_radio(sample)->SetChecked(false);
    Image1->Picture()->AssignBitmap(picture);
    run_filter();
}

// A picture that cannot be read ends the handler before anything has changed.
void TForm1::FormDragDrop(TObject*, const TTransferData& Data) {
    take_picture(handed_picture(Data, dropped));
}

void TForm1::PastePicture(TObject*) {
    take_picture(handed_picture(Clipboard()->Contents(), pasted));
}

void TForm1::CopyOutputPicture(TObject*) { Clipboard()->SetPicture(*Image3->Picture()->Bitmap()); }

void TForm1::Image2MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    down_x = X;
    down_y = Y;
}

void TForm1::Image2MouseMove(TObject*, TShiftState, int X, int Y) {
    move_x = X;
    move_y = Y;
}

void TForm1::Image2Click(TObject*) { Label5->SetCaption(pair_text(down_x, down_y)); }

void TForm1::Image2MouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    Label6->SetCaption(pair_text(move_x, move_y));
}

void TForm1::FormClose(TObject*, TCloseAction&) { ShowMessage(closing_message); }

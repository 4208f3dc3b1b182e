// Pictures handed to the window: dropped on it (as a file or as a picture's bytes), pasted with
// Ctrl+V, and the output picture copied with Ctrl+C, on the real window, offscreen, where the
// clipboard lives in the process.

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "child_process.h"
#include "picture_bytes.h"
#include "picture_io.h"
#include "presenter_recorder.h"
#include "program.h"
#include "reference_run.h"
#include "transfer.h"
#include "window_fixture.h"

namespace {

// A picture of the user's: taller than wide, in colour.
TBitmap own_picture() {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(150, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 150; ++x) {
            std::uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x + y);
            p[1] = static_cast<std::uint8_t>(2 * x);
            p[2] = static_cast<std::uint8_t>(255 - y);
        }
    return b;
}

std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> as_24bit(const TBitmap& picture) {
    TBitmap copy(picture);
    copy.SetPixelFormat(TPixelFormat::pf24bit);
    return bitmap_bytes(copy);
}

class Handover : public ::testing::Test {
protected:
    void SetUp() override {
        write_picture_file(own_picture(), picture);
        std::FILE* f = std::fopen(text.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not a picture\n", f);
        std::fclose(f);
        // What the window must show once the picture is its source: the file as veld shows
        // it when started with its name alone.
        fitted = as_24bit(window_start_of(parse_veld_arguments({picture})).picture);

        open_window();
        // The window's keys work while it is the active window.
        Form1->Widget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1->Widget()));
        recorded_messages().clear();
        observer = std::make_unique<RunObserver>(Form1);
        // The start-up run, replayed, so that the next runs can be replayed after it.
        reference_run(sample_blue(Sample::Wave), slider_positions(Form1), field);
    }
    void TearDown() override {
        observer.reset();
        close_window();
    }

    // Dropped in the middle of the spectrum; the handler runs once the drop is over.
    static void drop(const TTransferData& data) {
        ASSERT_TRUE(Form1->SimulateDrop(data, 400, 176));
        Application->ProcessMessages();
    }
    static TTransferData files(std::vector<std::string> names) {
        TTransferData data;
        data.Files = std::move(names);
        return data;
    }
    // Ctrl+key while a slider has the focus: the window's keys work whichever control has it.
    static void press(Qt::Key key) {
        QTest::keyClick(Form1->ScrollBar3->Widget(), key, Qt::ControlModifier);
    }

    // Exactly one run, on the fitted picture of the user's, with no sample checked; its
    // spectrum and output are the reference run's on that source.
    void expect_one_run_on_the_picture() {
        EXPECT_EQ(observer->runs(), 1);
        for (TRadioButton* radio : sample_radios(Form1))
            EXPECT_FALSE(radio->Checked()) << radio->Caption();
        EXPECT_EQ(picture_bytes(Form1->Image1), fitted);
        const ReferenceRun expected =
            reference_run(picture_blue(Form1->Image1), slider_positions(Form1), field);
        EXPECT_TRUE(picture_bytes(Form1->Image2) == expected.spectrum);
        EXPECT_TRUE(picture_bytes(Form1->Image3) == expected.output);
        EXPECT_TRUE(recorded_messages().empty());
    }

    TempDir dir;
    const std::string picture = dir / "own.png";
    const std::string text = dir / "list.png";
    std::vector<std::uint8_t> fitted;
    std::unique_ptr<RunObserver> observer;
    ReferenceField field;
};

TEST_F(Handover, ADroppedPictureFileBecomesTheSource) {
    drop(files({picture}));
    expect_one_run_on_the_picture();
}

TEST_F(Handover, ADroppedPictureGivenAsBytesBecomesTheSource) {
    TTransferData data;
    data.SetPictureData("image/png", file_bytes(picture));
    drop(data);
    expect_one_run_on_the_picture();
}

TEST_F(Handover, APastedPictureBecomesTheSource) {
    Clipboard()->SetPicture(own_picture());
    ASSERT_TRUE(Clipboard()->HasPicture());
    press(Qt::Key_V);
    expect_one_run_on_the_picture();
}

TEST_F(Handover, APastedFileNameBecomesTheSource) {
    Clipboard()->SetFiles({picture});
    press(Qt::Key_V);
    expect_one_run_on_the_picture();
}

// The samples are chosen as before: each radio button, the one last checked included, copies its
// picture and runs once.
TEST_F(Handover, SamplesAreChosenAsBeforeAfterAPicture) {
    drop(files({picture}));
    ASSERT_EQ(observer->runs(), 1);
    for (const auto& [radio, sample] : {std::pair{Form1->RadioButton1, Sample::Wave},
                                        std::pair{Form1->RadioButton8, Sample::Saturn}}) {
        SCOPED_TRACE(radio->Caption());
        const int before = observer->runs();
        QTest::mouseClick(radio->Widget(), Qt::LeftButton, {}, QPoint(6, 8));
        EXPECT_EQ(observer->runs(), before + 1);
        EXPECT_TRUE(radio->Checked());
        const auto blue = sample_blue(sample);
        EXPECT_EQ(picture_blue(Form1->Image1), blue);
        drop(files({picture}));
        EXPECT_FALSE(radio->Checked());
    }
    EXPECT_TRUE(recorded_messages().empty());
}

// What cannot be taken shows one box naming what was handed over and why, and changes nothing:
// no run, the pictures and the checked sample as they were.
TEST_F(Handover, WhatCannotBeReadShowsOneBoxAndChangesNothing) {
    TTransferData garbage;
    garbage.SetPictureData("image/png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    TTransferData web;
    web.Urls = {"https://example.org/moon.png"};
    const std::string missing = dir / "gone.png";
    const struct {
        const char* what;
        std::function<void()> hand_over;
        std::string box;
    } cases[] = {
        {"a missing file", [&] { drop(files({missing})); },
         missing + ": cannot open: No such file or directory."},
        {"a file that is no picture", [&] { drop(files({text})); },
         text + ": not a picture in a format that can be read."},
        {"a directory", [&] { drop(files({dir.path()})); },
         dir.path() + ": cannot read: Is a directory."},
        {"two files",
         [&] {
             drop(files({picture, picture}));
         },
         "2 files were dropped; drop one picture at a time."},
        {"damaged picture bytes", [&] { drop(garbage); },
         "The dropped picture: not a picture in a format that can be read."},
        {"a web address", [&] { drop(web); },
         "https://example.org/moon.png: only local files can be read (save the picture first)."},
        {"a pasted file that is no picture",
         [&] {
             Clipboard()->SetFiles({text});
             press(Qt::Key_V);
         },
         text + ": not a picture in a format that can be read."},
        {"two pasted files",
         [&] {
             Clipboard()->SetFiles({picture, text});
             press(Qt::Key_V);
         },
         "2 files are on the clipboard; copy one picture at a time."},
        {"a clipboard with text only",
         [&] {
             Clipboard()->SetText("hello");
             press(Qt::Key_V);
         },
         "The clipboard holds no picture and no picture file's name."},
    };
    const auto source = picture_bytes(Form1->Image1);
    const auto spectrum = picture_bytes(Form1->Image2);
    const auto output = picture_bytes(Form1->Image3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorded_messages().clear();
        c.hand_over();
        ASSERT_EQ(recorded_messages().size(), 1u);
        EXPECT_EQ(recorded_messages()[0].text, c.box);
        EXPECT_EQ(recorded_messages()[0].icon, MessageIcon::Stop);
        EXPECT_EQ(observer->runs(), 0);
        EXPECT_TRUE(Form1->RadioButton1->Checked());
        EXPECT_EQ(picture_bytes(Form1->Image1), source);
        EXPECT_EQ(picture_bytes(Form1->Image2), spectrum);
        EXPECT_EQ(picture_bytes(Form1->Image3), output);
    }
}

// Ctrl+C puts the output picture on the clipboard exactly, at the start and after a picture of
// the user's.
TEST_F(Handover, CtrlCCopiesTheOutputPicture) {
    const auto copy_and_compare = [] {
        Clipboard()->Clear();
        press(Qt::Key_C);
        const TBitmap copied = Clipboard()->Picture();
        ASSERT_EQ(copied.Width(), 256);
        EXPECT_EQ(bitmap_bytes(copied), picture_bytes(Form1->Image3));
    };
    copy_and_compare();
    EXPECT_EQ(observer->runs(), 0) << "copying runs nothing";
    drop(files({picture}));
    copy_and_compare();
    EXPECT_EQ(observer->runs(), 1);
    EXPECT_TRUE(recorded_messages().empty());
}

}  // namespace

#pragma once
// What a drop or the clipboard hands the program (TTransferData), and the desktop's clipboard
// (TClipboard). Relies on graphics.h and fit.h; the engine's drag-and-drop data and clipboard stay
// in transfer.cpp. Drops reach a window through TForm::OnDragDrop (form.h).
//
// Conventions:
// - Files are named by file: URLs (text/uri-list, as file managers and web browsers give them)
//   or, in plain text, by file: URLs or absolute paths, one to a line; plain text holding
//   anything else names no file. Other URLs (http: ...) are kept as they are, apart.
// - A picture comes as data in one of two forms: the bytes of a picture file (image/png,
//   image/jpeg ..., as a browser gives an image), decoded only when asked for, with every check
//   of a picture file; or a picture the engine has decoded already (application/x-qt-image, as
//   a program hands over a picture it shows). The bytes are preferred where both are offered.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fit.h"
#include "graphics.h"

class TTransferData {
public:
    std::vector<std::string> Files;  // local files, in the order given
    std::vector<std::string> Urls;   // URLs that name no local file, in the order given

    bool HasPicture() const { return !picture_data_.empty() || picture_.has_value(); }
    // A picture as the bytes of a picture file, and the MIME type they came as ("image/png").
    void SetPictureData(std::string mime_type, std::vector<std::uint8_t> bytes);
    // A picture decoded already.
    void SetPicture(WidePicture picture);
    void SetPicture(const TBitmap& bitmap);
    // The MIME type of the picture's bytes; empty for a picture decoded already, or none.
    const std::string& PictureType() const { return picture_type_; }
    const std::vector<std::uint8_t>& PictureData() const { return picture_data_; }
    // The picture at 16 bits per sample: the bytes decoded as decode_wide_picture (picture_io.h)
    // decodes them, `least_side` as there, messages naming `name`; or the picture decoded
    // already. Throws EInvalidGraphic, also when there is no picture.
    WidePicture Picture(const std::string& name, int least_side = 0) const;

    bool Empty() const { return Files.empty() && Urls.empty() && !HasPicture(); }

private:
    std::string picture_type_;
    std::vector<std::uint8_t> picture_data_;
    std::optional<WidePicture> picture_;
};

// The desktop's clipboard. Each Set... replaces what it held; what the program put there stays
// available to other programs while the program runs.
class TClipboard {
public:
    // A picture, as an image any program can paste (the engine offers it as PNG and others).
    void SetPicture(const TBitmap& picture);
    bool HasPicture() const;
    // The picture it holds, as 24 bits; an empty (0 x 0) bitmap when it holds none.
    TBitmap Picture() const;
    // Files, as file: URLs, with their paths as plain text.
    void SetFiles(const std::vector<std::string>& paths);
    void SetText(const std::string& text);
    std::string Text() const;
    void Clear();
    // What a paste takes from it, under the conventions above.
    TTransferData Contents() const;
};

// The one clipboard of the program; needs the application object initialised.
TClipboard* Clipboard();

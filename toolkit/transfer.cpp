/*
 * Converts the engine's drag-and-drop and clipboard data into TTransferData and back, and puts the
 * desktop clipboard behind TClipboard. TTransferData holds a picture in one of two forms, file
 * bytes with their MIME type or a decoded WidePicture, and setting either form clears the other.
 * transfer_of gathers URLs first, reads plain-text names only when the URLs gave nothing, then
 * takes the first picture type offered, and uses a decoded image only when no bytes were found.
 * mime_of builds the reverse. Each TClipboard method fetches the application's clipboard through
 * desktop_clipboard, which throws before the application exists.
 */
#include "transfer.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <utility>

#include "exceptions.h"
#include "picture_io.h"
#include "qt_picture.h"
#include "qt_text.h"
#include "qt_transfer.h"

// ---------------------------------------------------------------------------------------------
// TTransferData

void TTransferData::SetPictureData(std::string mime_type, std::vector<std::uint8_t> bytes) {
    // Dropping the decoded picture keeps the two forms apart, so Picture decodes these bytes
    // instead of returning an older picture.
    picture_type_ = std::move(mime_type);
    picture_data_ = std::move(bytes);
    picture_.reset();
}

void TTransferData::SetPicture(WidePicture picture) {
    // Clearing the bytes matters to mime_of, which looks at PictureData first and would otherwise
    // offer the old bytes instead of this picture.
    picture_type_.clear();
    picture_data_.clear();
    picture_ = std::move(picture);
}

void TTransferData::SetPicture(const TBitmap& bitmap) { SetPicture(wide_picture(bitmap)); }

WidePicture TTransferData::Picture(const std::string& name, int least_side) const {
    // A decoded picture is returned as held, and least_side only shapes the decoding of bytes.
    if (picture_)
        return *picture_;
    if (picture_data_.empty())
        throw EInvalidGraphic(name + ": no picture");
    return decode_wide_picture(name, picture_data_, least_side);
}

// ---------------------------------------------------------------------------------------------
// The engine's data in the toolkit's terms

namespace {

// The types a picture's bytes may come as, in the order they are taken: lossless ones first.
// Every one is a format that picture files are read in.
const char* const picture_types[] = {"image/png",
                                     "image/bmp",
                                     "image/x-bmp",
                                     "image/tiff",
                                     "image/webp",
                                     "image/jpeg",
                                     "image/gif",
                                     "image/x-portable-pixmap",
                                     "image/x-portable-graymap",
                                     "image/x-portable-bitmap",
                                     "image/x-portable-anymap"};

// A URL's place in the data: a local file's path, or the URL itself.
void add_url(const QUrl& url, TTransferData& data) {
    // Invalid or empty URLs are skipped without a word, so they land in neither list.
    if (!url.isValid() || url.isEmpty())
        return;
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        // A file URL whose path comes out empty is dropped, and because of the return it is not
        // kept as a URL either.
        if (!path.isEmpty())
            data.Files.push_back(QFile::encodeName(path).toStdString());
        return;
    }
    data.Urls.push_back(url.toString().toStdString());
}

// The files and URLs plain text names, one to a line, or nothing when any line is neither.
bool names_in_text(const QString& text, TTransferData& data) {
    // Names are collected apart from data, so a text with one bad line leaves data untouched: it
    // is all or nothing.
    TTransferData found;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('/'))) {
            found.Files.push_back(QFile::encodeName(line).toStdString());
            continue;
        }
        // A line must parse strictly, have a scheme of two letters or more and contain ":/".
        // "note: see below" fails for lack of ":/", and "C:/dir" fails for its one-letter scheme;
        // either one rejects the whole text.
        const QUrl url(line, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().size() < 2 || !line.contains(QLatin1String(":/")))
            return false;
        add_url(url, found);
    }
    // Text holding only blank lines names nothing and counts as a failure.
    if (found.Files.empty() && found.Urls.empty())
        return false;
    data.Files.insert(data.Files.end(), found.Files.begin(), found.Files.end());
    data.Urls.insert(data.Urls.end(), found.Urls.begin(), found.Urls.end());
    return true;
}

const char* offered_picture_type(const QMimeData& mime) {
    // The first type in picture_types order wins, so PNG bytes are taken over JPEG bytes when both
    // are offered.
    for (const char* type : picture_types)
        if (mime.hasFormat(QLatin1String(type)))
            return type;
    return nullptr;
}

}  // namespace

TTransferData transfer_of(const QMimeData& mime) {
    TTransferData data;
    if (mime.hasUrls())
        for (const QUrl& url : mime.urls())
            add_url(url, data);
    // Text is consulted only when the URLs yielded nothing, so a drop carrying both does not list
    // its names twice.
    if (data.Files.empty() && data.Urls.empty() && mime.hasText())
        names_in_text(mime.text(), data);
    if (const char* type = offered_picture_type(mime)) {
        const QByteArray bytes = mime.data(QLatin1String(type));
        if (!bytes.isEmpty())
            data.SetPictureData(type, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    // HasPicture is false here only when no bytes were set, which keeps the bytes preferred over
    // the decoded image.
    if (!data.HasPicture() && mime.hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime.imageData());
        if (!image.isNull())
            data.SetPicture(wide_picture_of(image));
    }
    return data;
}

bool may_carry(const QMimeData& mime) {
    // Formats are checked without fetching any data, so this can answer true when transfer_of
    // later finds nothing, for example when every URL is invalid.
    if (mime.hasUrls() || mime.hasImage() || offered_picture_type(mime))
        return true;
    TTransferData ignored;
    return mime.hasText() && names_in_text(mime.text(), ignored);
}

std::unique_ptr<QMimeData> mime_of(const TTransferData& data) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string& file : data.Files)
        urls.push_back(QUrl::fromLocalFile(qs(file)));
    for (const std::string& url : data.Urls)
        urls.push_back(QUrl(qs(url)));
    if (!urls.isEmpty())
        mime->setUrls(urls);
    // Bytes win over a decoded picture. In the else branch PictureData is empty but HasPicture
    // holds, so Picture returns the held picture without decoding and without throwing.
    if (!data.PictureData().empty()) {
        const auto& bytes = data.PictureData();
        mime->setData(qs(data.PictureType()),
                      QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<qsizetype>(bytes.size())));
    } else if (data.HasPicture()) {
        mime->setImageData(image_of(data.Picture("the picture")));
    }
    return mime;
}

// ---------------------------------------------------------------------------------------------
// TClipboard

namespace {

QClipboard* desktop_clipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The pointer is checked on every use, so each clipboard method throws EOutOfResources instead
    // of going through a null clipboard.
    if (!clipboard)
        throw EOutOfResources("The clipboard cannot be used before the application is set up");
    return clipboard;
}

}  // namespace

TClipboard* Clipboard() {
    // A function-local static is built on the first call only, so every caller shares one
    // instance.
    static TClipboard clipboard;
    return &clipboard;
}

void TClipboard::SetPicture(const TBitmap& picture) {
    // A zero width or height is rejected before any conversion.
    if (picture.Width() == 0 || picture.Height() == 0)
        throw EInvalidGraphic("An empty picture cannot be copied");
    desktop_clipboard()->setImage(image_of(picture));
}

bool TClipboard::HasPicture() const {
    const QMimeData* mime = desktop_clipboard()->mimeData();
    // The clipboard may hold no data at all; picture bytes of a listed type count as a picture as
    // well as a decoded image.
    return mime && (mime->hasImage() || offered_picture_type(*mime));
}

TBitmap TClipboard::Picture() const {
    const QImage image = desktop_clipboard()->image();
    // A null image gives the empty 0 x 0 bitmap that the header promises.
    return image.isNull() ? TBitmap() : bitmap_of(image);
}

void TClipboard::SetFiles(const std::vector<std::string>& paths) {
    TTransferData data;
    data.Files = paths;
    std::unique_ptr<QMimeData> mime = mime_of(data);
    QString text;
    // Each path is followed by a newline, so {"/a", "/b"} becomes "/a\n/b\n", which names_in_text
    // reads back as two files.
    for (const std::string& path : paths)
        text += qs(path) + QLatin1Char('\n');
    mime->setText(text);
    // release hands ownership of the data to the clipboard.
    desktop_clipboard()->setMimeData(mime.release());
}

void TClipboard::SetText(const std::string& text) { desktop_clipboard()->setText(qs(text)); }

std::string TClipboard::Text() const { return desktop_clipboard()->text().toStdString(); }

void TClipboard::Clear() { desktop_clipboard()->clear(); }

TTransferData TClipboard::Contents() const {
    const QMimeData* mime = desktop_clipboard()->mimeData();
    // With no data on the clipboard, Contents is empty instead of failing.
    return mime ? transfer_of(*mime) : TTransferData();
}

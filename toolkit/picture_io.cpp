#include "picture_io.h"
#include "qt_picture.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

std::string errno_text(int error) { return std::strerror(error); }

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return s;
}

std::string file_name_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directory_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string inside(const std::string& dir, const std::string& name) {
    return (dir == "/" ? "/" : dir + "/") + name;
}

// ".png" of "a/b.PNG" (as written), "" when the name has none.
std::string extension_of(const std::string& path) {
    const std::string name = file_name_of(path);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return "";
    return name.substr(dot);
}

// What a file that is not a regular file is, for messages.
std::string kind_of(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a named pipe (FIFO)";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISLNK(mode))
        return "a symbolic link";
    return "not a plain file";
}

// ------------------------------------------------------------------------------------------
// Reading

// The checks every picture file passes before a byte of it is read. stat() only looks, so a
// FIFO is refused without ever being opened.
struct stat checked_input(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw EFileError(path + ": cannot open: " + errno_text(errno));
    if (S_ISDIR(info.st_mode))
        throw EFileError(path + ": cannot read: " + errno_text(EISDIR));
    if (!S_ISREG(info.st_mode))
        throw EFileError(path + ": cannot read: " + kind_of(info.st_mode) + ", not a regular file");
    if (static_cast<std::uint64_t>(info.st_size) > picture_file_limit)
        throw EFileError(path + ": cannot read: the file has " + std::to_string(info.st_size) +
                         " bytes, more than the 1 GiB a picture file may have");
    return info;
}

class InputFile {
public:
    explicit InputFile(const std::string& path) : path_(path) {
        const struct stat before = checked_input(path);
        // Non-blocking, so that a FIFO put in the file's place since stat() cannot block the
        // open; fstat() then sees what was opened.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0)
            throw EFileError(path + ": cannot open: " + errno_text(errno));
        struct stat info {};
        if (::fstat(fd_, &info) != 0)
            throw EFileError(path + ": cannot read: " + errno_text(errno));
        if (!S_ISREG(info.st_mode) || info.st_dev != before.st_dev || info.st_ino != before.st_ino)
            throw EFileError(path + ": cannot read: the file changed while it was opened");
    }
    ~InputFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Appends up to `count` more bytes; fewer only at the end of the file.
    void read_more(std::vector<std::uint8_t>& bytes, std::uint64_t count) {
        const std::size_t start = bytes.size();
        bytes.resize(start + count);
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::read(fd_, bytes.data() + start + done, count - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                const int error = errno;
                bytes.resize(start + done);
                throw EFileError(path_ + ": cannot read: " + errno_text(error));
            }
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(start + done);
    }
    // Every byte up to the end of the file.
    void read_rest(std::vector<std::uint8_t>& bytes) {
        for (;;) {
            const std::size_t before = bytes.size();
            read_more(bytes, 1 << 20);
            if (bytes.size() > picture_file_limit)
                throw EFileError(path_ +
                                 ": cannot read: the file grew beyond the 1 GiB a "
                                 "picture file may have while it was read");
            if (bytes.size() - before < (1 << 20))
                return;
        }
    }

private:
    std::string path_;
    int fd_ = -1;
};

int decode_limit_mib = picture_decode_limit_mib;

// Enough of a file's start to tell its format.
constexpr std::uint64_t head_size = 64 * 1024;

// The formats read, by the names the engine's readers give them. Other readers the engine may
// have (icons, X bitmaps, TGA ...) are left out: they are not where photographs come from, and
// each one more reader is one more way for a hostile file in.
const char* const read_formats[] = {"png", "jpeg", "jpg", "gif", "tiff",
                                    "tif", "webp", "pbm", "pgm", "ppm"};
const char* const read_formats_text = "PNG, JPEG, GIF, BMP, TIFF, WebP, PBM, PGM or PPM";

bool is_read_format(const QByteArray& format) {
    for (const char* f : read_formats)
        if (format == f)
            return true;
    return false;
}

// Some of the engine's readers write their faults straight to standard error ("libpng error:
// Read Error", or libtiff's messages). While one of these exists, whatever goes to file
// descriptor 2 is collected in a temporary file instead. Not for use from two threads at once.
class StandardErrorCaptured {
public:
    StandardErrorCaptured() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = ::dup(STDERR_FILENO);
        if (file_ && saved_ >= 0)
            ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~StandardErrorCaptured() {
        restore();
        if (file_)
            std::fclose(file_);
    }
    StandardErrorCaptured(const StandardErrorCaptured&) = delete;
    StandardErrorCaptured& operator=(const StandardErrorCaptured&) = delete;

    // Ends the capture; what went to standard error meanwhile, line by line.
    std::vector<std::string> lines() {
        restore();
        std::vector<std::string> lines;
        if (!file_)
            return lines;
        std::rewind(file_);
        std::string line;
        for (int c = std::fgetc(file_);; c = std::fgetc(file_)) {
            if (c == '\n' || c == EOF) {
                if (!line.empty())
                    lines.push_back(line);
                line.clear();
                if (c == EOF)
                    break;
            } else {
                line += static_cast<char>(c);
            }
        }
        return lines;
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

// The engine's own warnings while a reader works (the JPEG reader passes on libjpeg's "Corrupt
// JPEG data: premature end of data segment" this way, and then returns a picture). Collected
// instead of printed; the handler in place before comes back afterwards.
std::vector<std::string>* collected_messages = nullptr;

void collect_message(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (collected_messages && type != QtDebugMsg)
        collected_messages->push_back(text.toStdString());
}

class EngineMessagesCaptured {
public:
    explicit EngineMessagesCaptured(std::vector<std::string>& into) {
        collected_messages = &into;
        previous_ = qInstallMessageHandler(collect_message);
    }
    ~EngineMessagesCaptured() {
        qInstallMessageHandler(previous_);
        collected_messages = nullptr;
    }
    EngineMessagesCaptured(const EngineMessagesCaptured&) = delete;
    EngineMessagesCaptured& operator=(const EngineMessagesCaptured&) = delete;

private:
    QtMessageHandler previous_ = nullptr;
};

// Whether a decoder's message says that the picture's data is damaged or missing, as opposed to
// remarks about metadata (a colour profile, an unknown tag). A decoder that says so has filled
// the rest of the picture with something of its own.
bool reports_damage(const std::string& message) {
    const std::string text = lower(message);
    // Stray bytes after the last of the picture's data: the picture itself is whole.
    if (text.find("extraneous bytes before marker 0xd9") != std::string::npos)
        return false;
    for (const char* word :
         {"corrupt", "premature end", "truncat", "read error", "unexpected end", "not enough data",
          "inconsistent progression", "invalid sos", "incomplete", "damaged", "io error"})
        if (text.find(word) != std::string::npos)
            return true;
    // libtiff goes on without the places of the picture's data, or guesses their sizes, and
    // then reads from where nothing was written.
    for (const char* field : {"stripoffsets", "tileoffsets", "stripbytecounts", "tilebytecounts"})
        if (text.find(field) != std::string::npos)
            return true;
    return false;
}

bool exceeds_allocation_limit(const std::vector<std::string>& messages) {
    for (const std::string& m : messages)
        if (m.find("allocation limit") != std::string::npos)
            return true;
    return false;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "; ") + line;
    return text;
}

// What stands in the way of the engine's GIF reader showing a GIF's first picture faithfully,
// or "" when nothing does:
// - a file cut short: the reader shows the missing part in the background colour and says
//   nothing, so the walk over the blocks must reach the end of the first picture's data;
// - a first picture that covers only part of the screen and brings a colour table of its own:
//   the reader fills the rest of the screen with a colour from that table before it has read
//   the table, that is from memory it never wrote.
std::string gif_fault(const std::vector<std::uint8_t>& d) {
    const std::string cut = "the file ends inside its picture";
    const std::size_t n = d.size();
    // Signature and version (6 bytes), logical screen descriptor (7 bytes).
    std::size_t at = 13;
    if (n < at)
        return cut;
    const auto u16 = [&](std::size_t i) { return d[i] | d[i + 1] << 8; };
    const int screen_width = u16(6), screen_height = u16(8);
    const auto colour_table_size = [](std::uint8_t packed) -> std::size_t {
        return (packed & 0x80) ? 3 * (std::size_t{2} << (packed & 7)) : 0;
    };
    at += colour_table_size(d[10]);
    const auto skip_sub_blocks = [&] {
        for (;;) {
            if (at >= n)
                return false;
            const std::size_t length = d[at++];
            if (length == 0)
                return true;
            at += length;
        }
    };
    for (;;) {
        if (at >= n)
            return cut;
        const std::uint8_t introducer = d[at++];
        if (introducer == 0x21) {  // an extension: its label, then sub-blocks
            if (at++ >= n || !skip_sub_blocks())
                return cut;
        } else if (introducer == 0x2C) {  // the image descriptor, then the picture's data
            if (n - at < 9)
                return cut;
            const bool covers = u16(at) == 0 && u16(at + 2) == 0 && u16(at + 4) >= screen_width &&
                                u16(at + 6) >= screen_height;
            const std::uint8_t packed = d[at + 8];
            if ((packed & 0x80) && !covers)
                return "its first picture covers only part of the screen and has a colour table "
                       "of its own, which cannot be read reliably";
            at += 9 + colour_table_size(packed);
            if (at++ >= n)  // the LZW minimum code size
                return cut;
            return skip_sub_blocks() ? "" : cut;
        } else {
            return cut;  // the trailer, or no block at all, before any picture
        }
    }
}

// The size to ask a reader that can decode at 1/2, 1/4 or 1/8 for: the smallest whose longer
// side still has `least_side` pixels. Rounded down, so that the decoder's own choice of
// factor lands on the same one.
QSize reduced_size(QSize full, int least_side) {
    for (int divisor : {8, 4, 2}) {
        const QSize reduced(std::max(1, full.width() / divisor),
                            std::max(1, full.height() / divisor));
        if (std::max(reduced.width(), reduced.height()) >= least_side)
            return reduced;
    }
    return full;
}

// A file's content as the engine decodes it, refused on any sign of damage.
QImage decode_with_engine(const std::string& path, const std::vector<std::uint8_t>& bytes,
                          const QByteArray& format, int least_side) {
    if (format == "gif")
        if (const std::string fault = gif_fault(bytes); !fault.empty())
            throw EInvalidGraphic(path + ": malformed picture data (" + fault + ")");

    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    const int previous_limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(decode_limit_mib);
    struct LimitRestored {
        int limit;
        ~LimitRestored() { QImageReader::setAllocationLimit(limit); }
    } restored{previous_limit};

    std::vector<std::string> said;
    QImage image;
    bool read = false;
    QSize full;
    {
        EngineMessagesCaptured messages(said);
        StandardErrorCaptured chatter;
        full = reader.size();
        if (least_side > 0 && full.isValid() && (format == "jpeg" || format == "jpg") &&
            reader.supportsOption(QImageIOHandler::ScaledSize)) {
            const QSize reduced = reduced_size(full, least_side);
            if (reduced != full)
                reader.setScaledSize(reduced);
        }
        read = reader.read(&image) && !image.isNull();
        const std::vector<std::string> printed = chatter.lines();
        said.insert(said.end(), printed.begin(), printed.end());
    }
    if (!read) {
        if (exceeds_allocation_limit(said))
            throw EInvalidGraphic(path + ": the picture" +
                                  (full.isValid() ? " of " + std::to_string(full.width()) + " x " +
                                                        std::to_string(full.height()) + " pixels"
                                                  : std::string()) +
                                  " needs more than the " +
                                  (decode_limit_mib % 1024 == 0
                                       ? std::to_string(decode_limit_mib / 1024) + " GiB"
                                       : std::to_string(decode_limit_mib) + " MiB") +
                                  " a picture may take to decode");
        std::string detail = reader.errorString().toStdString();
        if (!said.empty())
            detail += "; " + joined(said);
        throw EInvalidGraphic(path + ": malformed picture data (" + detail + ")");
    }
    std::vector<std::string> damage;
    for (const std::string& line : said)
        if (reports_damage(line) && std::find(damage.begin(), damage.end(), line) == damage.end())
            damage.push_back(line);
    if (!damage.empty())
        throw EInvalidGraphic(path + ": malformed picture data (" + joined(damage) + ")");
    return image;
}

// What a file holds: a BMP for the toolkit's decoder, or a picture the engine decoded.
struct FileContent {
    bool is_bmp = false;
    TBitmap bmp;
    QImage image;
};

// What `bytes` hold, decoded, with messages naming `name`. `bytes` holds at least the first
// head_size bytes, or all of them when there are fewer; `read_rest` completes them once the
// format is known to be one that is read.
FileContent content_of(const std::string& name, std::vector<std::uint8_t>& bytes, int least_side,
                       const std::function<void()>& read_rest) {
    FileContent content;
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        // The toolkit's decoder is the only judge of a BMP: what it refuses no other reader
        // gets to show with made-up rows.
        read_rest();
        content.is_bmp = true;
        try {
            content.bmp.LoadFromBmp(bytes.data(), bytes.size());
        } catch (const Exception& e) {
            throw EInvalidGraphic(name + ": " + e.what());
        }
        return content;
    }

    QByteArray format;
    {
        QByteArray head = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<qsizetype>(bytes.size()));
        QBuffer buffer(&head);
        buffer.open(QIODevice::ReadOnly);
        std::vector<std::string> ignored;
        EngineMessagesCaptured quiet(ignored);
        format = QImageReader::imageFormat(&buffer);
    }
    if (format.isEmpty())
        throw EInvalidGraphic(name + ": not a picture in a format that can be read");
    if (!is_read_format(format))
        throw EInvalidGraphic(name + ": a picture in the " + format.toUpper().toStdString() +
                              " format, which is not read (only " + read_formats_text + ")");
    read_rest();
    content.image = decode_with_engine(name, bytes, format, least_side);
    return content;
}

FileContent read_file_content(const std::string& path, int least_side) {
    InputFile file(path);
    std::vector<std::uint8_t> bytes;
    file.read_more(bytes, head_size);
    if (bytes.empty())
        throw EInvalidGraphic(path + ": the file is empty");
    return content_of(path, bytes, least_side, [&] { file.read_rest(bytes); });
}

bool is_wide(const QImage& image) {
    return image.format() == QImage::Format_Grayscale16 || image.depth() > 32;
}

// The one rounding from 16 bits to 8: floor(v * 255 / 65535 + 0.5), which never ties.
std::uint8_t eight_bits(std::uint16_t v) {
    return static_cast<std::uint8_t>((std::uint32_t{v} * 510 + 65535) / 131070);
}

// Every pixel's colour, alpha dropped, into a new 24-bit bitmap of the image's size.
TBitmap bitmap_from_image(QImage image) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(image.width(), image.height());
    if (image.format() == QImage::Format_Grayscale16) {
        for (int y = 0; y < image.height(); ++y) {
            const auto* in = reinterpret_cast<const std::uint16_t*>(image.constScanLine(y));
            std::uint8_t* out = bitmap.ScanLine(y);
            for (int x = 0; x < image.width(); ++x)
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = eight_bits(in[x]);
        }
        return bitmap;
    }
    if (is_wide(image)) {
        image.convertTo(QImage::Format_RGBA64);
        for (int y = 0; y < image.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgba64*>(image.constScanLine(y));
            std::uint8_t* out = bitmap.ScanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                out[3 * x + 0] = eight_bits(in[x].blue());
                out[3 * x + 1] = eight_bits(in[x].green());
                out[3 * x + 2] = eight_bits(in[x].red());
            }
        }
        return bitmap;
    }
    image.convertTo(QImage::Format_ARGB32);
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

// The image's samples at 16 bits: grey stays one channel, colour becomes red, green, blue
// (alpha dropped); 8-bit samples are widened as wide_picture() widens a bitmap's.
WidePicture wide_from_image(QImage image) {
    WidePicture wide;
    wide.width = image.width();
    wide.height = image.height();
    const std::size_t pixels = static_cast<std::size_t>(wide.width) * wide.height;
    if (image.format() == QImage::Format_Grayscale16) {
        wide.channels = 1;
        wide.samples.resize(pixels);
        for (int y = 0; y < wide.height; ++y) {
            const auto* in = reinterpret_cast<const std::uint16_t*>(image.constScanLine(y));
            std::copy_n(in, wide.width,
                        wide.samples.data() + static_cast<std::size_t>(y) * wide.width);
        }
        return wide;
    }
    wide.channels = 3;
    wide.samples.resize(pixels * 3);
    std::uint16_t* out = wide.samples.data();
    if (is_wide(image)) {
        image.convertTo(QImage::Format_RGBA64);
        for (int y = 0; y < wide.height; ++y) {
            const auto* in = reinterpret_cast<const QRgba64*>(image.constScanLine(y));
            for (int x = 0; x < wide.width; ++x, out += 3) {
                out[0] = in[x].red();
                out[1] = in[x].green();
                out[2] = in[x].blue();
            }
        }
        return wide;
    }
    image.convertTo(QImage::Format_ARGB32);
    for (int y = 0; y < wide.height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < wide.width; ++x, out += 3) {
            out[0] = static_cast<std::uint16_t>(qRed(in[x]) * 257);
            out[1] = static_cast<std::uint16_t>(qGreen(in[x]) * 257);
            out[2] = static_cast<std::uint16_t>(qBlue(in[x]) * 257);
        }
    }
    return wide;
}

// ------------------------------------------------------------------------------------------
// Writing

QImage image_from_bitmap(const TBitmap& picture) {
    const int w = picture.Width();
    const int h = picture.Height();
    if (picture.PixelFormat() == TPixelFormat::pf8bit) {
        QImage image(w, h, QImage::Format_Indexed8);
        // An index without a palette entry shows black, as in the bitmap itself.
        QList<QRgb> table(256, qRgb(0, 0, 0));
        const auto& palette = picture.Palette();
        for (std::size_t i = 0; i < palette.size(); ++i)
            table[static_cast<qsizetype>(i)] = 0xFF000000u | palette[i];
        image.setColorTable(table);
        for (int y = 0; y < h; ++y)
            std::copy_n(picture.ScanLine(y), w, image.scanLine(y));
        return image;
    }
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = picture.ScanLine(y);
        std::uint8_t* out = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            out[3 * x + 0] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x + 0];
        }
    }
    return image;
}

bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The paths the termination handler removes. An entry is written only while it is claimed and
// becomes live (seen by the handler) once complete, so the handler never reads half a path;
// the flags are lock-free atomics, which a signal handler may read.
constexpr int slot_count = 64;
constexpr std::size_t slot_path_size = PATH_MAX;
char slot_paths[slot_count][slot_path_size];
enum SlotState : int { slot_free, slot_claimed, slot_live };
std::atomic<int> slot_states[slot_count];
// While a commit replaces files, the handler leaves everything to it and only notes the signal.
std::atomic<int> committing{0};
std::atomic<int> deferred_signal{0};
// SIGPIPE among them: a closed standard output ends a program as surely as Ctrl-C does.
constexpr int termination_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void remove_live_slots() {
    for (int i = 0; i < slot_count; ++i)
        if (slot_states[i].load() == slot_live)
            ::unlink(slot_paths[i]);
}

// Ends the program by `sig` as if it had never been caught, so that the parent sees it.
[[noreturn]] void end_by_signal(int sig) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(sig, &plain, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::raise(sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + sig);
}

extern "C" void on_termination_signal(int sig) {
    if (committing.load()) {
        deferred_signal.store(sig);
        return;
    }
    remove_live_slots();
    end_by_signal(sig);
}

// The termination signals held back from this thread for as long as it exists, so that the
// handler cannot run between creating a temporary and listing it.
class TerminationSignalsHeld {
public:
    TerminationSignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : termination_signals)
            sigaddset(&set, sig);
        ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~TerminationSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
    TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

int claim_slot(const std::string& path) {
    if (path.size() >= slot_path_size)
        return -1;
    for (int i = 0; i < slot_count; ++i) {
        int expected = slot_free;
        if (slot_states[i].compare_exchange_strong(expected, slot_claimed)) {
            std::memcpy(slot_paths[i], path.c_str(), path.size() + 1);
            return i;
        }
    }
    return -1;
}

void release_slot(int& slot) {
    if (slot >= 0)
        slot_states[slot].store(slot_free);
    slot = -1;
}

// The hidden name beside `target` for a temporary or a kept original: "." + the target's name
// without its extension + "-" + six random characters + `extension`, the name cut short (never
// inside a UTF-8 character) where it would exceed the directory's limit on names.
std::string hidden_name_pattern(const std::string& dir, const std::string& target_name,
                                const std::string& extension) {
    long name_max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    if (name_max <= 0)
        name_max = NAME_MAX;
    std::string stem = target_name;
    const std::string own_extension = extension_of(target_name);
    stem.resize(stem.size() - own_extension.size());
    const long room = name_max - 1 - 7 - static_cast<long>(extension.size());
    if (room < 1)
        stem.clear();
    else if (static_cast<long>(stem.size()) > room) {
        std::size_t cut = static_cast<std::size_t>(room);
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.resize(cut);
    }
    return inside(dir, "." + stem + "-XXXXXX" + extension);
}

// Six random letters and digits in place of the pattern's "XXXXXX".
std::string with_random_letters(std::string pattern, std::size_t extension_size) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        static unsigned counter = 0;
        for (unsigned char& r : random)
            r = static_cast<unsigned char>(::getpid() * 31 + ++counter * 17);
    }
    const std::size_t at = pattern.size() - extension_size - 6;
    for (int i = 0; i < 6; ++i)
        pattern[at + i] = letters[random[i] % (sizeof letters - 1)];
    return pattern;
}

// Where a picture written to `path` goes: the path with every symbolic link at its end
// followed, and what stands there.
struct OutputTarget {
    std::string target;
    std::string dir;
    bool exists = false;
    struct stat info {};      // of the existing target
    struct stat dir_info {};  // of its directory
};

struct stat checked_directory(const std::string& path, const std::string& dir) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0)
        throw EFileError(path + ": cannot create a file in " + dir + ": " + errno_text(errno));
    if (!S_ISDIR(info.st_mode))
        throw EFileError(path + ": cannot create a file in " + dir + ": " + errno_text(ENOTDIR));
    return info;
}

OutputTarget resolve_output(const std::string& path) {
    OutputTarget out;
    out.target = path;
    for (int links = 0;; ++links) {
        out.dir = directory_of(out.target);
        out.dir_info = checked_directory(path, out.dir);
        struct stat info {};
        if (::lstat(out.target.c_str(), &info) != 0) {
            if (errno != ENOENT)
                throw EFileError(path + ": cannot write: " + errno_text(errno));
            return out;
        }
        if (S_ISLNK(info.st_mode)) {
            if (links >= 40)
                throw EFileError(path + ": cannot write: " + errno_text(ELOOP));
            // As the system itself refuses for opening (protected symbolic links): a link in a
            // directory that everyone may write to, with the sticky bit, is followed only when
            // it belongs to the one who follows it or to the directory's owner.
            const bool shared =
                (out.dir_info.st_mode & S_ISVTX) && (out.dir_info.st_mode & S_IWOTH);
            if (shared && info.st_uid != ::geteuid() && info.st_uid != out.dir_info.st_uid)
                throw EFileError(path + ": cannot write: the symbolic link " + out.target +
                                 " in a shared directory belongs to another user; not followed");
            std::vector<char> to(static_cast<std::size_t>(std::max<off_t>(info.st_size, 255)) + 2);
            const ssize_t n = ::readlink(out.target.c_str(), to.data(), to.size());
            if (n < 0)
                throw EFileError(path + ": cannot write: " + errno_text(errno));
            if (static_cast<std::size_t>(n) >= to.size())
                throw EFileError(path +
                                 ": cannot write: the symbolic link changed while it was read");
            const std::string next(to.data(), static_cast<std::size_t>(n));
            if (next.empty())
                throw EFileError(path + ": cannot write: " + errno_text(ENOENT));
            out.target = next[0] == '/' ? next : inside(out.dir, next);
            continue;
        }
        if (S_ISDIR(info.st_mode))
            throw EFileError(path + ": cannot write: " + errno_text(EISDIR));
        if (!S_ISREG(info.st_mode))
            throw EFileError(path + ": cannot write: " + kind_of(info.st_mode) +
                             ", not a regular file");
        out.exists = true;
        out.info = info;
        return out;
    }
}

FileIdentity identity_of(const OutputTarget& t) {
    if (t.exists)
        return {static_cast<std::uint64_t>(t.info.st_dev),
                static_cast<std::uint64_t>(t.info.st_ino), ""};
    return {static_cast<std::uint64_t>(t.dir_info.st_dev),
            static_cast<std::uint64_t>(t.dir_info.st_ino), file_name_of(t.target)};
}

}  // namespace

// ------------------------------------------------------------------------------------------

FileIdentity input_file_identity(const std::string& path) {
    const struct stat info = checked_input(path);
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), ""};
}

FileIdentity output_file_identity(const std::string& path) {
    return identity_of(resolve_output(path));
}

TBitmap read_picture_file(const std::string& path) {
    FileContent content = read_file_content(path, 0);
    if (content.is_bmp)
        return std::move(content.bmp);
    try {
        return bitmap_from_image(std::move(content.image));
    } catch (const Exception& e) {
        throw EInvalidGraphic(path + ": " + e.what());
    }
}

WidePicture read_wide_picture_file(const std::string& path, int least_side) {
    FileContent content = read_file_content(path, least_side);
    if (content.is_bmp)
        return wide_picture(content.bmp);
    try {
        return wide_from_image(std::move(content.image));
    } catch (const std::bad_alloc&) {
        throw EInvalidGraphic(path + ": out of memory for a picture of " +
                              std::to_string(content.image.width()) + " x " +
                              std::to_string(content.image.height()) + " pixels");
    }
}

WidePicture decode_wide_picture(const std::string& name, std::vector<std::uint8_t> bytes,
                                int least_side) {
    if (bytes.empty())
        throw EInvalidGraphic(name + ": no picture data");
    if (bytes.size() > picture_file_limit)
        throw EInvalidGraphic(name + ": " + std::to_string(bytes.size()) +
                              " bytes, more than the 1 GiB a picture file may have");
    FileContent content = content_of(name, bytes, least_side, [] {});
    if (content.is_bmp)
        return wide_picture(content.bmp);
    try {
        return wide_from_image(std::move(content.image));
    } catch (const std::bad_alloc&) {
        throw EInvalidGraphic(name + ": out of memory for a picture of " +
                              std::to_string(content.image.width()) + " x " +
                              std::to_string(content.image.height()) + " pixels");
    }
}

PictureFileFormat picture_format_for(const std::string& path) {
    const std::string ext = lower(extension_of(path));
    if (ext == ".png")
        return PictureFileFormat::Png;
    if (ext == ".bmp")
        return PictureFileFormat::Bmp;
    throw EInvalidGraphic(path + ": unsupported picture file type \"" + extension_of(path) +
                          "\" (the name must end in .png or .bmp)");
}

std::vector<std::uint8_t> encode_picture(const TBitmap& picture, PictureFileFormat format) {
    if (picture.Width() == 0 || picture.Height() == 0)
        throw EInvalidGraphic("An empty picture cannot be written");
    if (format == PictureFileFormat::Bmp)
        return picture.SaveToBmp();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image_from_bitmap(picture)))
        throw EInvalidGraphic("PNG encoding failed: " + writer.errorString().toStdString());
    return {reinterpret_cast<const std::uint8_t*>(data.constData()),
            reinterpret_cast<const std::uint8_t*>(data.constData()) + data.size()};
}

PictureFileSet::~PictureFileSet() {
    for (Staged& s : staged_) {
        if (!s.temporary.empty())
            ::unlink(s.temporary.c_str());
        release_slot(s.temporary_slot);
        release_slot(s.backup_slot);
    }
}

std::size_t PictureFileSet::reserve(const std::string& path) {
    const std::string extension = extension_of(path);
    picture_format_for(path);
    const OutputTarget where = resolve_output(path);

    staged_.reserve(staged_.size() + 1);
    Staged s;
    s.path = path;
    s.target = where.target;
    s.existed = where.exists;
    const std::string pattern =
        hidden_name_pattern(where.dir, file_name_of(where.target), extension);
    {
        TerminationSignalsHeld held;
        s.temporary_slot = claim_slot(pattern);
        if (s.temporary_slot < 0)
            throw EFileError(path + ": cannot create a file in " + where.dir + ": " +
                             errno_text(ENAMETOOLONG));
        char* name = slot_paths[s.temporary_slot];
        const int fd = ::mkstemps(name, static_cast<int>(extension.size()));
        if (fd < 0) {
            const int error = errno;
            release_slot(s.temporary_slot);
            throw EFileError(path + ": cannot create a file in " + where.dir + ": " +
                             errno_text(error));
        }
        ::close(fd);
        s.temporary = name;
        slot_states[s.temporary_slot].store(slot_live);
    }
    // The temporary stays private (0600) until it is written; settle_mode() then gives it the
    // mode it keeps, so that a read-only original does not keep its owner from writing it.
    staged_.push_back(std::move(s));
    return staged_.size() - 1;
}

namespace {

// Gives a written temporary the mode (and, where allowed, the owner) its target will keep.
void settle_mode(const std::string& path, const std::string& temporary, const std::string& target,
                 bool existed) {
    struct stat info {};
    if (existed && ::stat(target.c_str(), &info) == 0) {
        if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
            // Another owner or group is kept only where the system allows it (root may give
            // the file away; anyone may choose a group of their own).
            if (::chown(temporary.c_str(), info.st_uid, info.st_gid) != 0 &&
                ::chown(temporary.c_str(), static_cast<uid_t>(-1), info.st_gid) != 0) {
                // The file stays ours, with the original's permission bits.
            }
        }
        if (::chmod(temporary.c_str(), info.st_mode & 0777) != 0)
            throw EFileError(path + ": cannot write: " + errno_text(errno));
        return;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::chmod(temporary.c_str(), 0666 & ~mask) != 0)
        throw EFileError(path + ": cannot write: " + errno_text(errno));
}

}  // namespace

void PictureFileSet::write(std::size_t file, const TBitmap& picture) {
    Staged& s = staged_.at(file);
    const std::vector<std::uint8_t> bytes = encode_picture(picture, picture_format_for(s.path));
    const int fd = ::open(s.temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        throw EFileError(s.path + ": cannot write: " + errno_text(errno));
    const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed)
        throw EFileError(s.path + ": cannot write: " + errno_text(written ? errno : error));
    settle_mode(s.path, s.temporary, s.target, s.existed);
    s.written = true;
}

void PictureFileSet::write_with(std::size_t file,
                                const std::function<bool(const std::string& temporary)>& write) {
    Staged& s = staged_.at(file);
    if (!write(s.temporary))
        throw EFileError(s.path + ": cannot write the picture");
    settle_mode(s.path, s.temporary, s.target, s.existed);
    s.written = true;
}

void PictureFileSet::add(const TBitmap& picture, const std::string& path) {
    write(reserve(path), picture);
}

void PictureFileSet::add_written_by(
    const std::string& path, const std::function<bool(const std::string& temporary)>& write) {
    write_with(reserve(path), write);
}

void PictureFileSet::roll_back() {
    for (auto s = staged_.rbegin(); s != staged_.rend(); ++s) {
        if (!s->backup.empty()) {
            // A hard link whose target was never replaced is only removed: renaming one link of
            // a file onto another of the same file would leave both in place.
            const bool kept = s->replaced || !s->backup_is_link
                                  ? ::rename(s->backup.c_str(), s->target.c_str()) == 0
                                  : ::unlink(s->backup.c_str()) == 0;
            if (kept) {
                s->backup.clear();
                release_slot(s->backup_slot);
            }
        } else if (s->replaced) {
            ::unlink(s->target.c_str());
        }
        s->replaced = false;
    }
}

void PictureFileSet::forget_backups() {
    for (Staged& s : staged_) {
        if (!s.backup.empty())
            ::unlink(s.backup.c_str());
        s.backup.clear();
        release_slot(s.backup_slot);
    }
}

void PictureFileSet::commit() {
    for (const Staged& s : staged_)
        if (!s.written)
            throw std::logic_error(s.path + ": reserved but never written");

    struct Committing {
        Committing() { committing.store(1); }
        ~Committing() { committing.store(0); }
    };
    std::string failure;
    {
        Committing in_progress;
        for (std::size_t i = 0; i < staged_.size() && failure.empty(); ++i) {
            Staged& s = staged_[i];
            const auto fail = [&](int error) {
                failure = s.path + ": cannot write: " + errno_text(error);
            };
            // What stands at the target now: the original is kept under a hidden name until
            // every file is in place. A hard link keeps the target in place meanwhile; where
            // the file system has none, the original is moved aside instead.
            struct stat now {};
            if (::lstat(s.target.c_str(), &now) == 0) {
                if (S_ISDIR(now.st_mode)) {
                    fail(EISDIR);
                    break;
                }
                if (!S_ISREG(now.st_mode)) {
                    failure =
                        s.path + ": cannot write: " + kind_of(now.st_mode) + ", not a regular file";
                    break;
                }
                const std::string ext = extension_of(s.target);
                const std::string pattern =
                    hidden_name_pattern(directory_of(s.target), file_name_of(s.target), ext);
                int error = 0;
                for (int attempt = 0; attempt < 100; ++attempt) {
                    const std::string name = with_random_letters(pattern, ext.size());
                    TerminationSignalsHeld held;
                    s.backup_slot = claim_slot(name);
                    if (s.backup_slot < 0) {
                        error = ENAMETOOLONG;
                        break;
                    }
                    error = ::link(s.target.c_str(), name.c_str()) == 0 ? 0 : errno;
                    s.backup_is_link = error == 0;
                    if (error == EPERM || error == EMLINK || error == EOPNOTSUPP || error == ENOSYS)
                        error = ::rename(s.target.c_str(), name.c_str()) == 0 ? 0 : errno;
                    if (error == 0) {
                        s.backup = name;
                        slot_states[s.backup_slot].store(slot_live);
                        break;
                    }
                    release_slot(s.backup_slot);
                    if (error != EEXIST)
                        break;
                }
                if (error != 0) {
                    fail(error);
                    break;
                }
            } else if (errno != ENOENT) {
                fail(errno);
                break;
            }
            if (::rename(s.temporary.c_str(), s.target.c_str()) != 0) {
                fail(errno);
                break;
            }
            s.replaced = true;
            s.temporary.clear();
            release_slot(s.temporary_slot);
            if (i == 0 && after_first_replacement)
                after_first_replacement();
        }
        const int sig = deferred_signal.exchange(0);
        if (!failure.empty() || sig != 0) {
            roll_back();
            // An original that could not be put back is now the only copy: it is never
            // removed, not even by the termination handler.
            for (Staged& s : staged_)
                if (!s.backup.empty())
                    release_slot(s.backup_slot);
        }
        if (sig != 0) {
            for (Staged& s : staged_)
                if (!s.temporary.empty())
                    ::unlink(s.temporary.c_str());
            remove_live_slots();
            end_by_signal(sig);
        }
    }
    if (!failure.empty()) {
        for (const Staged& s : staged_)
            if (!s.backup.empty())
                failure += "; " + s.path + " could not be put back, its original is " + s.backup;
        throw EFileError(failure);
    }
    forget_backups();
    for (Staged& s : staged_)
        release_slot(s.temporary_slot);
    staged_.clear();
    // A signal that came after the decision: every file is in place, nothing is left over.
    if (const int sig = deferred_signal.exchange(0))
        end_by_signal(sig);
}

void write_picture_file(const TBitmap& picture, const std::string& path) {
    PictureFileSet set;
    set.add(picture, path);
    set.commit();
}

void set_picture_decode_limit_for_testing(int mib) {
    decode_limit_mib = mib > 0 ? mib : picture_decode_limit_mib;
}

void remove_temporaries_on_termination_signals() {
    for (int sig : termination_signals) {
        struct sigaction previous {};
        if (::sigaction(sig, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction handler {};
        handler.sa_handler = on_termination_signal;
        sigemptyset(&handler.sa_mask);
        for (int other : termination_signals)
            sigaddset(&handler.sa_mask, other);
        // A read waiting when the signal comes on in a commit goes on waiting.
        handler.sa_flags = SA_RESTART;
        ::sigaction(sig, &handler, nullptr);
    }
}

// ------------------------------------------------------------------------------------------
// qt_picture.h

WidePicture wide_picture_of(const QImage& image) { return wide_from_image(image); }

TBitmap bitmap_of(const QImage& image) { return bitmap_from_image(image); }

QImage image_of(const TBitmap& bitmap) { return image_from_bitmap(bitmap); }

QImage image_of(const WidePicture& picture) {
    const int w = picture.width;
    const int h = picture.height;
    const int channels = picture.channels;
    if (w <= 0 || h <= 0 || picture.samples.size() != static_cast<std::size_t>(w) * h * channels ||
        (channels != 1 && channels != 3 && channels != 4))
        throw EInvalidGraphic("not a picture: " + std::to_string(w) + " x " + std::to_string(h) +
                              " pixels of " + std::to_string(channels) + " samples");
    QImage image(w, h, channels == 1 ? QImage::Format_Grayscale16 : QImage::Format_RGBA64);
    for (int y = 0; y < h; ++y) {
        const std::uint16_t* in =
            picture.samples.data() + static_cast<std::size_t>(y) * w * channels;
        if (channels == 1) {
            std::copy_n(in, w, reinterpret_cast<std::uint16_t*>(image.scanLine(y)));
            continue;
        }
        auto* out = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < w; ++x, in += channels)
            out[x] = QRgba64::fromRgba64(in[0], in[1], in[2], channels == 4 ? in[3] : 0xFFFF);
    }
    return image;
}

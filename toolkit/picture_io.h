#pragma once
// Picture files: reading the formats below, writing PNG or BMP.
//
// Conventions:
// - Every error names the file in its message ("photo.png: cannot open: No such file or
//   directory"), so a caller can show what() as it is.
// - A picture file is a regular file of at most picture_file_limit bytes. Anything else (a
//   directory, a FIFO, a device) is refused before it is opened for reading, so a FIFO never
//   blocks, and a file too large is refused before a byte of it is read.
// - Decoding is strict: a file that ends early, or whose decoder reports damaged data, is
//   refused rather than shown with a grey, black or garbled part. A file that starts with "BM"
//   is a BMP, and the toolkit's own decoder (bmp.h) is the only judge of it.
// - Writing never leaves a half-written file under the target's name, nor a temporary beside
//   it: see PictureFileSet.
// - Neither reading nor writing needs the application object.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "exceptions.h"
#include "fit.h"
#include "graphics.h"

// A file that could not be opened, read, created or written.
class EFileError : public Exception {
public:
    using Exception::Exception;
};

// The largest picture file read (1 GiB), and the most memory a decoder may take for the
// picture it decodes (1 GiB as well). No camera's picture comes near either.
inline constexpr std::uint64_t picture_file_limit = std::uint64_t{1} << 30;
inline constexpr int picture_decode_limit_mib = 1024;

// Test seam: the decoding limit in MiB from here on (picture_decode_limit_mib again for 0). The
// fuzz target lowers it, so that the pictures its inputs declare, however large, keep within
// libFuzzer's memory limit; what such an input shows about a reader does not depend on it.
void set_picture_decode_limit_for_testing(int mib);

// Which file a name stands for, so that two names of one file are known as one whatever their
// spelling (a relative or absolute path, "./", symbolic links on the way, hard links).
// An existing file is its device and inode; a file that does not exist yet is its directory's
// device and inode and its own name in it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string name;  // empty for an existing file
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of a picture file to be read: the file that read_picture_file would read, links
// followed. Throws EFileError for a file read_picture_file would refuse before reading
// (missing, not a regular file, beyond picture_file_limit).
FileIdentity input_file_identity(const std::string& path);

// The identity of the file a picture written to `path` would replace or create: a symbolic link
// at `path` is followed to the file it names (PictureFileSet writes through it). Throws
// EFileError when no picture can be written there (no such directory, a directory or another
// kind of file in the way, a link that cannot be followed).
FileIdentity output_file_identity(const std::string& path);

// The picture in the file at its own size, 8 bits per colour. An uncompressed BMP is loaded by
// the toolkit's decoder exactly as the window loads its samples (an 8-bit file keeps its
// palette); PNG, JPEG, GIF, TIFF, WebP and PBM/PGM/PPM files are decoded by the engine's
// readers, turned upright by their orientation tag if they carry one, and become 24 bits per
// pixel, transparency ignored. A sample of 16 bits becomes 8 bits by the one rounding
// floor(v * 255 / 65535 + 0.5). Throws EFileError when the file cannot be read, EInvalidGraphic
// when its content is not a picture that can be decoded.
TBitmap read_picture_file(const std::string& path);

// The picture in the file for fitting (fit.h), at full precision: 16-bit files keep their 16
// bits, 8-bit ones are widened (v * 257), so that 8-bit files give exactly the samples of
// wide_picture(read_picture_file(path)). When `least_side` is positive, a format whose decoder
// can cheaply decode at a reduced size (JPEG, at 1/2, 1/4 or 1/8) is decoded at the smallest of
// those whose longer side is still at least `least_side`. Errors as read_picture_file.
WidePicture read_wide_picture_file(const std::string& path, int least_side = 0);

// A picture handed over as the bytes of a picture file (dropped or pasted as image/png, for
// instance), for fitting: the same checks, decoders and result as read_wide_picture_file on a
// file holding those bytes, messages naming `name` where they would name the file. Throws
// EInvalidGraphic.
WidePicture decode_wide_picture(const std::string& name, std::vector<std::uint8_t> bytes,
                                int least_side = 0);

enum class PictureFileFormat { Png, Bmp };

// The format a path asks for by its extension, ".png" or ".bmp" in any case. Any other
// extension throws EInvalidGraphic naming the path.
PictureFileFormat picture_format_for(const std::string& path);

// The complete file of the picture in that format. PNG keeps every pixel exactly (24-bit
// pictures as RGB, 8-bit ones as indexed colour with their palette); BMP is the toolkit's own
// uncompressed encoding.
std::vector<std::uint8_t> encode_picture(const TBitmap& picture, PictureFileFormat format);

// A set of files written together, all or nothing.
//
// reserve() finds the file a path names (a symbolic link is written through: the file it names
// is replaced and the link stays), checks that it can be written, and creates an empty temporary
// beside it; write() fills the temporary. commit() then puts every file in place. A file that
// already exists keeps its permission bits (and, where the system allows, its owner and group).
// When any step of commit() fails, the files it replaced so far are put back as they were before
// it throws EFileError, so after a failure no target has changed. Every temporary is removed
// when the set is destroyed. Temporaries are hidden and named after their target, shortened where
// the target's name is too long to carry the extra characters.
//
// With remove_temporaries_on_termination_signals() in force, SIGINT, SIGTERM, SIGHUP and SIGPIPE
// end the program leaving no temporary; a signal that arrives while commit() replaces files has
// every target put back as it was before the program ends.
class PictureFileSet {
public:
    PictureFileSet() = default;
    PictureFileSet(const PictureFileSet&) = delete;
    PictureFileSet& operator=(const PictureFileSet&) = delete;
    ~PictureFileSet();

    // The file's number for write(). Throws EFileError (and EInvalidGraphic for an extension
    // other than .png or .bmp).
    std::size_t reserve(const std::string& path);
    // The picture encoded by the extension of the path the file was reserved for.
    void write(std::size_t file, const TBitmap& picture);
    // A file produced by `write`, which receives the temporary's path (it keeps the target's
    // extension) and returns false on failure.
    void write_with(std::size_t file,
                    const std::function<bool(const std::string& temporary)>& write);
    // reserve() and write() in one.
    void add(const TBitmap& picture, const std::string& path);
    void add_written_by(const std::string& path,
                        const std::function<bool(const std::string& temporary)>& write);
    void commit();

    // Test seam: called inside commit() once the first target has been replaced, so that a test
    // can interrupt or disturb a commit half done.
    std::function<void()> after_first_replacement;

private:
    struct Staged {
        std::string path;         // as the caller named it, for messages
        std::string target;       // the file replaced or created, links followed
        std::string temporary;    // empty once renamed into place
        int temporary_slot = -1;  // in the list the termination handler removes
        bool written = false;
        bool existed = false;  // a file stood at `target` when it was reserved
        std::string backup;    // the replaced original during commit()
        int backup_slot = -1;
        bool backup_is_link = false;  // a second link to the original, which stayed in place
        bool replaced = false;        // during commit(): `temporary` now stands at `target`
    };
    void roll_back();
    void forget_backups();
    std::vector<Staged> staged_;
};

// One picture file, written as a set of one.
void write_picture_file(const TBitmap& picture, const std::string& path);

// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the temporaries of every PictureFileSet
// (restoring the targets of a commit in progress first) and then end the program by the same
// signal, so that its parent sees the usual status of 128 + the signal's number. A signal the
// program was started with ignored stays ignored (a SIGPIPE then shows as a failed write). For
// programs that write picture files and have no other use for these signals.
void remove_temporaries_on_termination_signals();

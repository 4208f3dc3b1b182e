// veld-render's input path: the file read as a picture, then the window's first run on it.

#include <malloc.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "exceptions.h"
#include "first_run.h"
#include "input_checks.h"
#include "numeric.h"
#include "render_options.h"

#if defined(__SANITIZE_ADDRESS__) || defined(VELD_SANITIZED)
#define VELD_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELD_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef VELD_ADDRESS_SANITIZER
// From the sanitizers' allocator interface (not every compiler ships its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

// While a HeapScribbled exists, freshly allocated memory is filled with its byte, so that a
// reader that shows memory it never wrote shows different pictures under two different bytes.
// glibc does it itself (M_PERTURB), for blocks that do not come from its per-thread cache
// (GLIBC_TUNABLES=glibc.malloc.tcache_count=0 turns that off, as the replay in
// tests/hardening does). AddressSanitizer has its own allocator, so there a malloc
// hook fills the blocks, but only the small ones: calloc clears a small block after the hook,
// and takes a large one fresh from the system, already zero, which a fill would spoil.
std::atomic<int> scribble{-1};

#ifdef VELD_ADDRESS_SANITIZER
void scribble_on(const volatile void* block, std::size_t size) {
    const int byte = scribble.load(std::memory_order_relaxed);
    if (byte >= 0 && size <= 64 * 1024)
        std::memset(const_cast<void*>(block), byte, size);
}
void scribble_off(const volatile void*) {}
#endif

class HeapScribbled {
public:
    explicit HeapScribbled(unsigned char byte) {
#ifdef VELD_ADDRESS_SANITIZER
        static const bool hooked =
            __sanitizer_install_malloc_and_free_hooks(scribble_on, scribble_off) != 0;
        (void)hooked;
        scribble.store(byte);
#else
        mallopt(M_PERTURB, byte);
#endif
    }
    ~HeapScribbled() {
#ifdef VELD_ADDRESS_SANITIZER
        scribble.store(-1);
#else
        mallopt(M_PERTURB, 0);
#endif
    }
    HeapScribbled(const HeapScribbled&) = delete;
    HeapScribbled& operator=(const HeapScribbled&) = delete;
};

bool same_picture(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat() ||
        a.Palette() != b.Palette())
        return false;
    const std::size_t row = static_cast<std::size_t>(a.Width()) * a.BytesPerPixel();
    for (int y = 0; y < a.Height(); ++y)
        if (!std::equal(a.ScanLine(y), a.ScanLine(y) + row, b.ScanLine(y)))
            return false;
    return true;
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    VELD_PROMISE(file != nullptr, "cannot create the scratch file " + path);
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    VELD_PROMISE(std::fclose(file) == 0 && written, "cannot write the scratch file " + path);
}

bool is_square_picture(const TBitmap& b) {
    return b.Width() == image_size && b.Height() == image_size &&
           b.PixelFormat() == TPixelFormat::pf24bit;
}

bool is_grey(const TBitmap& b) {
    for (int y = 0; y < b.Height(); ++y) {
        const std::uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x)
            if (row[3 * x] != row[3 * x + 1] || row[3 * x] != row[3 * x + 2])
                return false;
    }
    return true;
}

void check_run(const TBitmap& source) {
    const std::string name = "run on the picture as read";
    FirstRun run;
    try {
        run = first_run(source, start_positions());
    } catch (const MathError& e) {
        // A picture whose blue bytes are all 0 has nothing left to normalise by.
        VELD_PROMISE(e.kind() == MathError::Kind::ZeroDivide,
                     name + " failed with \"" + e.what() + "\"");
        return;
    }
    VELD_PROMISE(is_square_picture(run.source), name + ": source not 24-bit 256 x 256");
    VELD_PROMISE(is_square_picture(run.spectrum), name + ": spectrum not 24-bit 256 x 256");
    VELD_PROMISE(is_square_picture(run.output), name + ": output not 24-bit 256 x 256");
    VELD_PROMISE(is_grey(run.output), name + ": output not grey");
}

}  // namespace

bool reads_alike_on_scribbled_heaps(const std::function<TBitmap()>& read) {
    TBitmap first;
    TBitmap second;
    {
        HeapScribbled heap(0x55);
        first = read();
    }
    {
        HeapScribbled heap(0xAA);
        second = read();
    }
    return same_picture(first, second);
}

InputOutcome check_render_input(const std::uint8_t* data, std::size_t size,
                                const std::string& scratch_path) {
    write_file(scratch_path, data, size);
    TBitmap as_read;
    TBitmap fitted;
    try {
        // Each read twice, so that rows the reader never wrote (a file cut short, shown with
        // whatever the heap held) cannot pass as a picture.
        VELD_PROMISE(reads_alike_on_scribbled_heaps([&] {
                         as_read = input_picture(scratch_path, false);
                         return as_read;
                     }),
                     "the file read twice gave two different pictures");
        VELD_PROMISE(reads_alike_on_scribbled_heaps([&] {
                         fitted = input_picture(scratch_path, true);
                         return fitted;
                     }),
                     "the file fitted twice gave two different pictures");
    } catch (const Exception& e) {
        const std::string message = e.what();
        VELD_PROMISE(message.rfind(scratch_path + ": ", 0) == 0,
                     "a refusal that does not name the file: " + message);
        return InputOutcome::Refused;
    }
    VELD_PROMISE(as_read.Width() > 0 && as_read.Height() > 0,
                 "an empty picture read without a refusal");
    // The fit is a grey 24-bit 256 x 256 picture like any other, so its run would tell nothing
    // that the run on the picture as read, which converts it in place first, does not.
    VELD_PROMISE(is_square_picture(fitted), "the grey fit is not 24-bit 256 x 256");
    VELD_PROMISE(is_grey(fitted), "the grey fit is not grey");
    check_run(as_read);
    return InputOutcome::Decoded;
}

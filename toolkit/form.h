#pragma once
// The top-level window (TForm) that holds a window's controls, its Qt window (FormWindow, in
// form.cpp), and the primary screen (TScreen). Relies on component.h, on graphics.h (for its
// rendering as a bitmap) and on transfer.h for what a drop carries; closing, drops and the
// window's keys reach their handlers through the guarded dispatch (dispatch.h), which only
// form.cpp includes.

#include <functional>
#include <string>

#include "component.h"
#include "graphics.h"
#include "transfer.h"

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TDragDropEvent = std::function<void(TObject* sender, const TTransferData& data)>;

// A key of the window with its modifiers: an upper-case letter or a digit, and ssCtrl, ssShift
// and ssAlt bits (component.h).
struct TShortCut {
    char key;
    TShiftState shift;
};

// A top-level window with a fixed client area. Width and Height are the outer size.
class TForm : public TControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // The outer size (Width, Height) includes the frame; the client area is set on its own and
    // is fixed.
    void SetBounds(int left, int top, int width, int height) override;
    void SetClientSize(int width, int height);
    int ClientWidth() const;
    int ClientHeight() const;

    TCloseEvent OnClose;

    // Something dropped anywhere on the window: files, URLs or a picture (transfer.h). A drag is
    // taken only while OnDragDrop is set and only when it carries one of these, and always as a
    // copy, so that the program it comes from never deletes its file. OnDragDrop runs through
    // the guarded dispatch once the drop is over, so that a box it shows does not hold that
    // program up.
    TDragDropEvent OnDragDrop;
    // Test seam: `data` dragged onto the window and dropped at (x, y) of its client area,
    // entering and dropping as the windowing engine delivers a drag from another program.
    // Returns whether the window took it; OnDragDrop then runs at the next ProcessMessages.
    // The window must be showing.
    bool SimulateDrop(const TTransferData& data, int x, int y);

    // A key of the window: pressed while the window is active, whichever of its controls has
    // the focus, it runs the handler through the guarded dispatch, once per press (holding the
    // key down repeats nothing).
    void AddShortCut(TShortCut shortcut, TNotifyEvent handler);

    void Show();
    void Close();
    bool Showing() const;

    // Font of every control of the window and of its tooltips: face, then pixel height.
    void SetFont(const std::string& face, int pixel_height);

    // Renders the window as it would appear into a PNG or BMP file (by extension).
    bool SaveScreenshot(const std::string& path);
    // The same rendering as a 24-bit bitmap.
    TBitmap Screenshot();

    // Chains focus through the controls in their per-parent tab order.
    void ApplyTabOrder();

protected:
    void CaptionChanged() override;

private:
    friend class FormWindow;
    bool handle_close();
    void handle_drop(const TTransferData& data);
};

// The primary screen's size in pixels.
class TScreen {
public:
    int Width() const;
    int Height() const;
};
extern TScreen* Screen;

// Message box on X11: a small dialog of our own drawn with Xlib core fonts, so it needs no
// toolkit. The text is shown line by line, long lines wrapped and a text taller than the
// screen cut with a note saying how much was left out. UTF-8 is drawn through a Unicode
// (iso10646-1) font where the server has one; with only a Latin-1 font, characters beyond it
// show as '?'. OK is dismissed by a click on the button, Enter, Escape, space or the window
// manager's close button; Ctrl+C offers the whole text on the clipboard.
#include "platform/message_box.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// All mutable state of this file.
static message_box_handler g_message_box_handler = nullptr;

static const int kPadding = 16;
static const int kButtonWidth = 88;
static const int kButtonHeight = 28;
static const int kMinTextColumns = 32;
static const int kMaxTextColumns = 120;
// Fonts tried in turn: Unicode ones first; "fixed" is built into every X server.
static const char* const kFontNames[] = {
    "-misc-fixed-medium-r-normal--15-*-*-*-*-*-iso10646-1",
    "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso10646-1",
    "-misc-fixed-medium-r-normal--15-*-*-*-*-*-iso8859-1", "9x15",
    "-misc-fixed-medium-r-normal--13-*-*-*-*-*-*-*", "fixed"};

void set_message_box_handler(message_box_handler handler) { g_message_box_handler = handler; }

static XFontStruct* load_font(Display* display) {
    for (const char* name : kFontNames) {
        if (XFontStruct* font = XLoadQueryFont(display, name)) return font;
    }
    return nullptr;
}

static void set_atom_property(Display* display, Window window, const char* property,
                              const char* value) {
    Atom prop = XInternAtom(display, property, False);
    Atom atom = XInternAtom(display, value, False);
    XChangeProperty(display, window, prop, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&atom), 1);
}

static int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The line as the font's 16-bit characters; characters the font lacks show as '?'.
static std::vector<XChar2b> font_characters(const XFontStruct* font, const std::string& line) {
    std::vector<XChar2b> characters;
    for (unsigned cp : decode_utf8(line)) {
        const unsigned high = cp >> 8, low = cp & 0xFF;
        const bool in_font = cp <= 0xFFFF && high >= font->min_byte1 && high <= font->max_byte1 &&
                             low >= font->min_char_or_byte2 && low <= font->max_char_or_byte2;
        if (!in_font) cp = '?';
        characters.push_back(XChar2b{static_cast<unsigned char>(cp >> 8),
                                     static_cast<unsigned char>(cp & 0xFF)});
    }
    return characters;
}

// Answers another client's request for the clipboard, which the box owns after Ctrl+C, with
// the whole text as UTF-8.
static void answer_selection_request(Display* display, const XSelectionRequestEvent& request,
                                     const char* text) {
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = request.property != None ? request.property : request.target;
    if (request.target == targets) {
        Atom offered[] = {targets, utf8, XA_STRING};
        XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(offered), 3);
    } else if (request.target == utf8 || request.target == XA_STRING) {
        XChangeProperty(display, request.requestor, reply.property, request.target, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(text),
                        static_cast<int>(strlen(text)));
    } else {
        reply.property = None;  // a form we do not offer
    }
    XSendEvent(display, request.requestor, False, NoEventMask,
               reinterpret_cast<XEvent*>(&reply));
}

// Writes the box to stderr: used when there is no display to show it on.
static void write_to_stderr(const char* title, const char* text) {
    fprintf(stderr, "%s\n%s\n", title, text);
}

void show_message_box(const char* title, const char* text) {
    if (g_message_box_handler) {
        g_message_box_handler(title, text);
        return;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        write_to_stderr(title, text);
        return;
    }
    XFontStruct* font = load_font(display);
    if (!font) {
        XCloseDisplay(display);
        write_to_stderr(title, text);
        return;
    }
    // The box takes the keyboard focus; the window that had it gets it back afterwards, as
    // the user expects of a modal box (a window manager would do the same).
    Window focus_before = None;
    int revert_before = RevertToParent;
    XGetInputFocus(display, &focus_before, &revert_before);

    const int screen = DefaultScreen(display);
    const int screen_width = DisplayWidth(display, screen);
    const int screen_height = DisplayHeight(display, screen);
    // The cell of a Latin letter: a Unicode font's widest glyph may be a double-width one.
    const int char_width = std::max(1, XTextWidth(font, "M", 1));
    const int line_height = font->ascent + font->descent + 2;

    // Fit the text to the screen: wrap to what fits across, cut what does not fit down.
    const int fit_columns = (screen_width - 4 * kPadding) / char_width;
    const int max_columns = std::max(kMinTextColumns, std::min(kMaxTextColumns, fit_columns));
    const int text_room = screen_height - 6 * kPadding - kButtonHeight;
    const std::vector<std::string> lines =
        layout_message_text(text, max_columns, std::max(2, text_room / line_height));

    size_t widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, decode_utf8(line).size());
    const int text_width = std::max(static_cast<int>(widest), kMinTextColumns) * char_width;
    const int width = text_width + 2 * kPadding;
    const int height = static_cast<int>(lines.size()) * line_height + 3 * kPadding + kButtonHeight;
    const int x = std::max(0, (screen_width - width) / 2);
    const int y = std::max(0, (screen_height - height) / 2);

    const unsigned long background = WhitePixel(display, screen);
    const unsigned long foreground = BlackPixel(display, screen);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y,
                                        static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 1, foreground, background);
    XStoreName(display, window, title);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(strlen(title)));
    set_atom_property(display, window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
    set_atom_property(display, window, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE");
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
        hints->flags = USPosition | PPosition | PMinSize | PMaxSize;
        hints->x = x;
        hints->y = y;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(display, window, hints);
        XFree(hints);
    }
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &delete_window, 1);
    XSelectInput(display, window,
                 ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                     StructureNotifyMask);

    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetFont(display, gc, font->fid);
    const int button_x = (width - kButtonWidth) / 2;
    const int button_y = height - kPadding - kButtonHeight;
    bool button_pressed = false;
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);

    XMapRaised(display, window);
    bool done = false;
    while (!done) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
            case MapNotify:
                XSetInputFocus(display, window, RevertToParent, CurrentTime);
                break;
            case Expose: {
                if (event.xexpose.count != 0) break;
                XSetForeground(display, gc, foreground);
                for (size_t i = 0; i < lines.size(); ++i) {
                    const int baseline = kPadding + font->ascent + static_cast<int>(i) * line_height;
                    std::vector<XChar2b> characters = font_characters(font, lines[i]);
                    XDrawString16(display, window, gc, kPadding, baseline, characters.data(),
                                  static_cast<int>(characters.size()));
                }
                // The OK button, with a second frame showing that it holds the focus.
                XDrawRectangle(display, window, gc, button_x, button_y, kButtonWidth,
                               kButtonHeight);
                XDrawRectangle(display, window, gc, button_x + 2, button_y + 2,
                               kButtonWidth - 4, kButtonHeight - 4);
                const int label_width = XTextWidth(font, "OK", 2);
                XDrawString(display, window, gc, button_x + (kButtonWidth - label_width) / 2,
                            button_y + (kButtonHeight + font->ascent - font->descent) / 2, "OK",
                            2);
                break;
            }
            case KeyPress: {
                const KeySym key = XLookupKeysym(&event.xkey, 0);
                if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape ||
                    key == XK_space)
                    done = true;
                if (key == XK_c && (event.xkey.state & ControlMask))
                    XSetSelectionOwner(display, clipboard, window, event.xkey.time);
                break;
            }
            case SelectionRequest:
                answer_selection_request(display, event.xselectionrequest, text);
                break;
            case ButtonPress:
            case ButtonRelease: {
                const bool inside = event.xbutton.button == Button1 &&
                                    event.xbutton.x >= button_x &&
                                    event.xbutton.x < button_x + kButtonWidth &&
                                    event.xbutton.y >= button_y &&
                                    event.xbutton.y < button_y + kButtonHeight;
                if (event.type == ButtonPress) button_pressed = inside;
                else if (button_pressed && inside) done = true;
                break;
            }
            case ClientMessage:
                if (static_cast<Atom>(event.xclient.data.l[0]) == delete_window) done = true;
                break;
            default:
                break;
        }
    }
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    if (focus_before != None && focus_before != PointerRoot) {
        XErrorHandler old_handler = XSetErrorHandler(ignore_x_error);  // it may be gone
        XSetInputFocus(display, focus_before, revert_before, CurrentTime);
        XSync(display, False);
        XSetErrorHandler(old_handler);
    }
    XFreeFont(display, font);
    XCloseDisplay(display);
}

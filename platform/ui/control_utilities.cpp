// Controls by ID and by item number, the file dialogs and the window chores, on the dialog-item
// model. The model's observer is told of every change, so the toolkit's widgets follow.
#include "platform/ui/control_utilities.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/not_yet.h"
#include "platform/geometry/units.h"
#include "platform/system/alert_hook.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/sounds.h"

Q7N_HOOK_BAG(q7n::ui::UtilityHooks)

namespace {

// Longest control text stored or read here; a buffer that receives one needs 256 bytes, for the
// closing NUL.
constexpr std::size_t kControlTextBytes = 255;
// Highlight value that marks a control as inactive; 0 makes it active again.
constexpr short kInactiveHilite = 255;
constexpr short kSwatchSide = 12;
// The name field of an FSSpec.
constexpr std::size_t kSpecNameBytes = 63;
// The size GetFullPath assumes for its caller's buffer, as it gets no size argument; a caller must
// really provide this many bytes.
constexpr long kFullPathBuffer = 1024;

// Chores shared by the whole program: one drawer, and the windows whose close was posted, oldest
// first. The queue does not keep its windows alive, so an entry may outlast its window and must be
// checked before use.
struct ChoreState {
    WindowRef drawer = nullptr;
    std::deque<WindowRef> closes;
};

ChoreState& cuChores() {
    static ChoreState s;
    return s;
}

q7n::ui::UtilityHooks& cuUtilities() {
    return q7n::hooks::Hooks<q7n::ui::UtilityHooks>::get();
}

// Reports a change to the model's observer; a missing control or one without a window is passed
// over, so callers need not check first.
void cuChanged(ControlRef c) {
    if (c && c->window) q7n::ui::noteWindowChanged(c->window);
}

// A null text empties the control, and a text of 300 bytes keeps its first 255.
void cuPutText(ControlRef c, const char* text) {
    if (!c) return;
    // Copied before the control is touched, so text may point into the control's own string.
    std::string t = text ? text : "";
    if (t.size() > kControlTextBytes) t.resize(kControlTextBytes);
    c->text = std::move(t);
    cuChanged(c);
}

// A missing control leaves an empty string in the buffer; a null buffer is ignored.
void cuReadText(ControlRef c, char* buffer) {
    if (!buffer) return;
    buffer[0] = 0;
    if (!c) return;
    const std::size_t n = std::min(c->text.size(), kControlTextBytes);
    std::memcpy(buffer, c->text.data(), n);
    buffer[n] = 0;
}

// strtol skips leading blanks, takes a sign and stops at the first character that is no digit:
// "12.7 mm" gives 12, and "abc" or an empty text gives 0.
SInt32 cuLeadingNumber(ControlRef c) {
    if (!c) return 0;
    return SInt32(std::strtol(c->text.c_str(), nullptr, 10));
}

void cuPutValue(ControlRef c, SInt32 v) {
    if (!c) return;
    c->value = v;
    cuChanged(c);
}

std::string cuPascalBytes(ConstStr255Param p) {
    return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

// The size includes the closing NUL: with size 4, "abcdef" arrives as "abc". An empty text
// therefore just clears the buffer, and a size of 0 or less writes nothing.
void cuCopyToBuffer(char* buffer, long size, std::string_view text) {
    if (!buffer || size <= 0) return;
    const std::size_t n = std::min(text.size(), std::size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// The name into the 63-byte name field of an FSSpec, cut at a whole UTF-8 character.
void cuSetSpecName(FSSpec* spec, std::string_view name) {
    const std::size_t n = q7n::enc::fitCharacters(name, kUTF8StringEncoding, kSpecNameBytes);
    spec->name[0] = static_cast<unsigned char>(n);
    std::memcpy(spec->name + 1, name.data(), n);
}

// False when nothing was chosen. fnfErr counts as success because a file about to be saved need
// not exist yet.
Boolean cuSpecFor(const std::optional<std::filesystem::path>& chosen, FSSpec* spec) {
    if (!chosen || !spec) return false;
    const OSErr err = q7n::fm::makeSpec(*chosen, spec);
    return err == noErr || err == fnfErr;
}

// Asks for a destination, replaces what is there and writes the parts one after another. A
// declined dialog also returns noErr, so that result alone does not tell the caller that a file
// was written.
OSErr cuWriteChosenFile(ConstStr255Param defaultName, OSType fileType, OSType creator,
                        const std::vector<std::pair<const void*, long>>& parts) {
    FSSpec spec{};
    if (!PutFile(&spec, defaultName, fileType, creator)) return noErr;
    // FSpCreate needs the name to be free, so an old file goes first; fnfErr only means there was
    // none.
    if (OSErr err = FSpDelete(&spec); err != noErr && err != fnfErr) {
        sysbeep();
        return err;
    }
    if (OSErr err = FSpCreate(&spec, creator, fileType, 0); err != noErr) return err;
    short ref = 0;
    if (FSpOpenDF(&spec, fsCurPerm, &ref) != noErr) return noErr;
    OSErr err = noErr;
    for (const auto& [data, size] : parts) {
        // FSWrite overwrites its count with the bytes written, so it gets a copy and the part's
        // own size stays as it was.
        long count = size;
        err = FSWrite(ref, &count, data);
        if (err != noErr) break;
    }
    // Reached after a failed write as well, so the file is not left open; the caller gets the
    // write's error.
    FSClose(ref);
    return err;
}

} // namespace

// Controls by explicit ID.

ControlRef getControlByID(WindowRef window, UInt32 signature, UInt32 id) {
    // The window keeps ownership of the control returned. If two controls share signature and
    // number, the one earlier in the window's list is found.
    if (!window) return nullptr;
    for (const auto& c : window->controls)
        if (c->idSignature == signature && UInt32(c->idNumber) == id) return c.get();
    return nullptr;
}

ControlRef getControlByID(WindowRef window, const ControlID* id) {
    return id ? getControlByID(window, id->signature, UInt32(id->id)) : nullptr;
}

void setItemStr(WindowRef window, UInt32 signature, UInt32 id, const char* text) {
    cuPutText(getControlByID(window, signature, id), text);
}

void setItemNum(WindowRef window, UInt32 signature, UInt32 id, SInt32 value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", long(value));
    setItemStr(window, signature, id, buf);
}

void setItemfNum(WindowRef window, UInt32 signature, UInt32 id, float value) {
    char buf[64];
    // Two decimals are kept, so 3.14159 is stored as "3.14".
    std::snprintf(buf, sizeof buf, "%0.2f", double(value));
    setItemStr(window, signature, id, buf);
}

// With no such control the buffer is left untouched, unlike CarbonGetItemStr, which empties it; a
// caller should set the buffer beforehand.
void getItemStr(WindowRef window, UInt32 signature, UInt32 id, char* buffer) {
    ControlRef c = getControlByID(window, signature, id);
    if (c) cuReadText(c, buffer);
}

SInt32 getItemNum(WindowRef window, UInt32 signature, UInt32 id) {
    return cuLeadingNumber(getControlByID(window, signature, id));
}

void hiliteCheckBox(WindowRef window, UInt32 signature, UInt32 id, UInt8 flag) {
    cuPutValue(getControlByID(window, signature, id), flag);
}

UInt8 getHiliteCheckBox(WindowRef window, UInt32 signature, UInt32 id) {
    ControlRef c = getControlByID(window, signature, id);
    return c ? UInt8(c->value & 0xFF) : 0;
}

void flipCheckBox(WindowRef window, UInt32 signature, UInt32 id) {
    // Any non-zero value counts as on, so 2 turns to 0 and not to 1.
    if (ControlRef c = getControlByID(window, signature, id)) cuPutValue(c, c->value == 0 ? 1 : 0);
}

void SetIconButtonIcon(WindowRef window, UInt32 signature, UInt32 id, short resourceId) {
    ControlRef c = getControlByID(window, signature, id);
    // An icon number has meaning only for content drawn from a resource; controls with other
    // content keep what they have.
    if (!c || (c->contentType != kControlContentCIconRes && c->contentType != kControlContentPictRes)) return;
    c->iconNumber = resourceId;
    cuChanged(c);
}

short GetIconButtonIcon(WindowRef window, UInt32 signature, UInt32 id) {
    ControlRef c = getControlByID(window, signature, id);
    if (!c || (c->contentType != kControlContentCIconRes && c->contentType != kControlContentPictRes))
        return 0;
    return c->iconNumber;
}

// Shows a colour by giving the control a small picture painted in it. The control owns that
// picture, and the next call frees it.
void SetIconButtonColor(WindowRef window, UInt32 signature, UInt32 id, const RGBColor* colour) {
    ControlRef c = getControlByID(window, signature, id);
    if (!c || !colour) return;
    // The old picture is freed only when the content type says that the control holds a picture
    // handle. The pointer is cleared at once, so that an early return below leaves no reference to
    // freed memory.
    if (c->contentType == kControlContentPictHandle && c->picture) {
        KillPicture(c->picture);
        c->picture = nullptr;
    }
    // Recorded in a scratch world of its own, so that the caller's port and its recording are
    // left alone.
    const Rect frame{0, 0, kSwatchSide, kSwatchSide};
    GWorldPtr scratch = nullptr;
    if (NewGWorld(&scratch, 32, &frame, nullptr, nullptr, 0) != noErr || !scratch) return;
    PicHandle swatch = nullptr;
    {
        // The inner block ends this scope object before DisposeGWorld, so that the scratch world
        // is not the current one when it is disposed.
        const q7n::qd::SavedGWorld savedWorld(scratch);
        RGBColor saved{};
        GetForeColor(&saved);
        swatch = OpenPicture(&frame);
        RGBForeColor(colour);
        PaintRect(&frame);
        ClosePicture();
        RGBForeColor(&saved);
    }
    DisposeGWorld(scratch);
    if (!swatch) return;
    // Picture and content type are set together, since the type is what later permits freeing the
    // picture.
    c->picture = swatch;
    c->contentType = kControlContentPictHandle;
    cuChanged(c);
}

// Controls by item number.

ControlRef GetWindowControlByItemID(WindowRef window, short item) {
    if (!window) return nullptr;
    // The list of kinds ends with a zero. Each kind serves as a signature, so if controls of two
    // kinds share a number, the kind listed first wins. The item is widened with its sign: -1
    // becomes 0xFFFFFFFF, which matches a control numbered -1.
    for (const OSType* kind = controlKinds; *kind; ++kind)
        if (ControlRef c = getControlByID(window, *kind, UInt32(SInt32(item)))) return c;
    return nullptr;
}

void CarbonActiveControl(WindowRef window, short item, short flag) {
    if (ControlRef c = GetWindowControlByItemID(window, item)) {
        // Only a flag of exactly 1 activates; 0, 2 or -1 all make the control inactive.
        c->hilite = flag == 1 ? 0 : kInactiveHilite;
        cuChanged(c);
    }
}

void CarbonSetControlValue(WindowRef window, short item, short value) {
    cuPutValue(GetWindowControlByItemID(window, item), value);
}

short CarbonGetControlValue(WindowRef window, short item) {
    ControlRef c = GetWindowControlByItemID(window, item);
    return c ? short(c->value) : 0;
}

void CarbonSetItemStr(WindowRef window, short item, const char* text) {
    cuPutText(GetWindowControlByItemID(window, item), text);
}

void CarbonSetItemNum(WindowRef window, short item, SInt32 value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", long(value));
    CarbonSetItemStr(window, item, buf);
}

void CarbonGetItemStr(WindowRef window, short item, char* buffer) {
    cuReadText(GetWindowControlByItemID(window, item), buffer);
}

SInt32 CarbonGetItemNum(WindowRef window, short item) {
    return cuLeadingNumber(GetWindowControlByItemID(window, item));
}

void CarbonHiliteCheckBox(WindowRef window, short item, UInt8 flag) {
    cuPutValue(GetWindowControlByItemID(window, item), flag);
}

UInt8 CarbonGetHiliteCheckBox(WindowRef window, short item) {
    ControlRef c = GetWindowControlByItemID(window, item);
    return c ? UInt8(c->value & 0xFF) : 0;
}

void CarbonFlipCheckBox(WindowRef window, short item) {
    if (ControlRef c = GetWindowControlByItemID(window, item)) cuPutValue(c, c->value == 0 ? 1 : 0);
}

SInt32 CarbonGetItemRobLong(WindowRef window, short item) {
    ControlRef c = GetWindowControlByItemID(window, item);
    if (!c) return 0;
    char text[kControlTextBytes + 1];
    cuReadText(c, text);
    std::string kept;
    for (const char* p = text; *p; ++p)
        if ((*p >= '0' && *p <= '9') || *p == '+' || *p == '-' || *p == '.') kept.push_back(*p);
    // Filtering can only shorten the text, so equal lengths mean that nothing was dropped; the
    // control is then not rewritten and no change is reported.
    if (kept.size() != std::strlen(text)) CarbonSetItemStr(window, item, kept.c_str());
    return str2RobLong(kept.c_str());
}

void CarbonSetItemRobLong(WindowRef window, short item, SInt32 value) {
    char buf[kLengthTextSize];
    CarbonSetItemStr(window, item, robLong2Str(buf, value));
}

Rect* CarbonGetDPItemRect(WindowRef window, short item, Rect* rect) {
    // The caller's own pointer comes back, null included, so the call can stand inside an
    // expression. An item that is not found leaves an empty rectangle.
    if (!rect) return rect;
    *rect = Rect{0, 0, 0, 0};
    if (ControlRef c = GetWindowControlByItemID(window, item)) *rect = c->bounds;
    return rect;
}

void CarbonShowDialogItem(WindowRef window, short item) {
    if (ControlRef c = GetWindowControlByItemID(window, item)) {
        c->visible = true;
        cuChanged(c);
    }
}

void CarbonHideDialogItem(WindowRef window, short item) {
    if (ControlRef c = GetWindowControlByItemID(window, item)) {
        c->visible = false;
        cuChanged(c);
    }
}

short CarbonIsDpControlActive(WindowRef window, short item) {
    ControlRef c = GetWindowControlByItemID(window, item);
    // Visibility plays no part: a hidden control still answers 1 unless its highlight is 255. A
    // missing one answers 0.
    return c && c->hilite != kInactiveHilite ? 1 : 0;
}

// An edit-text control of the model; its text is UTF-8 (a CFStringRef of this layer points at the
// text's bytes, ended by a NUL).
OSStatus QDCreateEditTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text, Boolean, Boolean,
                                 const ControlFontStyleRec* style, ControlRef* outControl) {
    // Cleared before the checks, so that a failed call does not leave an old control in the
    // caller's variable.
    if (outControl) *outControl = nullptr;
    if (!window || !boundsRect || !outControl) return paramErr;
    ControlRef c = q7n::ui::newControl(window, kControlKindEditText, *boundsRect);
    // Goes through the common setter, so a null text gives an empty field and the 255-byte limit
    // holds here too.
    cuPutText(c, reinterpret_cast<const char*>(text));
    if (style) c->style = *style;
    *outControl = c;
    return noErr;
}

// Files.

Boolean GetFile(FSSpec* spec, const FileFilter& accepts) {
    // Without a filter the dialog gets an empty one, and a typed name with no file behind it can
    // still pass, since cuSpecFor accepts fnfErr.
    if (!accepts) return cuSpecFor(cuUtilities().chooseFile({}), spec);
    // Requires noErr from makeSpec, so that with a filter a name without a file is refused before
    // accepts sees it.
    const auto offered = [&accepts](const std::filesystem::path& path) {
        FSSpec file{};
        return q7n::fm::makeSpec(path, &file) == noErr && accepts(file);
    };
    const auto chosen = cuUtilities().chooseFile(offered);
    // A name typed into the dialog is held to the same filter as the files it lists.
    if (chosen && !offered(*chosen)) return false;
    return cuSpecFor(chosen, spec);
}

Boolean GetFolder(FSSpec* folder) {
    return cuSpecFor(cuUtilities().chooseFolder(), folder);
}

// Only picks the destination and creates nothing; type and creator are not used here but by
// cuWriteChosenFile when it creates the file. The beep marks a successful choice.
Boolean PutFile(FSSpec* spec, ConstStr255Param defaultName, OSType, OSType) {
    if (!cuSpecFor(cuUtilities().chooseDestination(cuPascalBytes(defaultName)), spec)) return false;
    sysbeep();
    return true;
}

OSErr PutPictureFile(PicHandle picture, ConstStr255Param defaultName, OSType fileType, OSType creator) {
    // A PICT file begins with 512 bytes that readers skip, and the picture data follows. The parts
    // hold bare pointers, so the block has to outlive the write.
    static const std::vector<char> header(512, 0);
    std::vector<std::pair<const void*, long>> parts{{header.data(), long(header.size())}};
    // A missing or purged picture adds no part, which leaves a file of just the header.
    if (picture && *picture)
        parts.emplace_back(*reinterpret_cast<Handle>(picture),
                           long(GetHandleSize(reinterpret_cast<Handle>(picture))));
    return cuWriteChosenFile(defaultName, fileType, creator, parts);
}

OSErr PutDataFile(Ptr block, ConstStr255Param defaultName, OSType fileType, OSType creator) {
    std::vector<std::pair<const void*, long>> parts;
    // The size comes from the Memory Manager, so block must be the start of a pointer block it
    // allocated and not an address inside one.
    if (block) parts.emplace_back(block, long(GetPtrSize(block)));
    return cuWriteChosenFile(defaultName, fileType, creator, parts);
}

OSErr FSSpecToFullPath(const FSSpec* spec, char* buffer, long size) {
    // Emptied first, so that the error returns leave an empty string and not an old path.
    cuCopyToBuffer(buffer, size, "");
    if (!spec || spec->name[0] == 0) return fnfErr;
    const auto path = q7n::fm::pathOf(*spec);
    if (!path) return dirNFErr;
    cuCopyToBuffer(buffer, size, path->string());
    return noErr;
}

OSErr GetFullPath(FSSpec* spec, char* buffer, OSType* fileType, OSType* creator) {
    cuCopyToBuffer(buffer, kFullPathBuffer, "");
    if (fileType) *fileType = 0;
    if (creator) *creator = 0;
    if (!spec || spec->name[0] == 0) return fnfErr;
    const auto path = q7n::fm::pathOf(*spec);
    if (!path) return dirNFErr;
    FInfo info{};
    // Reads the file's info, so the file must exist here, whereas FSSpecToFullPath only needs a
    // path. The outputs are filled after this step; a failure leaves them empty or zero.
    if (OSErr err = FSpGetFInfo(spec, &info); err != noErr) return err;
    if (fileType) *fileType = info.fdType;
    if (creator) *creator = info.fdCreator;
    cuCopyToBuffer(buffer, kFullPathBuffer, path->string());
    const std::string display = path->filename().string();
    // The caller's spec is changed too: its name becomes the last component of the path. This
    // comes after the lookups that depend on the spec as it was passed in.
    if (!display.empty()) cuSetSpecName(spec, display);
    return noErr;
}

// Interface-file windows.

WindowRef createWindowFromNib(const char* windowName) {
    return createWindowFromNib("main", windowName);
}

WindowRef createWindowFromNib(const char* fileName, const char* windowName) {
    if (!fileName || !windowName) return nullptr;
    Q7N_NOT_YET("createWindowFromNib");
    return nullptr;
}

// Window chores.

OSStatus createToolBar(WindowRef window) {
    if (!window) return 1;
    window->hasToolbar = true;
    q7n::ui::noteWindowChanged(window);
    return noErr;
}

// Toggles one drawer shared by all parents. Once it exists the arguments no longer matter, so a
// later call with another parent moves nothing and flips the same drawer. The result is 1 when
// there is no drawer and none can be made, otherwise 0.
short displayDrawerWindow(WindowRef parent, const char* windowName) {
    ChoreState& s = cuChores();
    if (parent && !s.drawer && windowName && *windowName) {
        // The drawer lives for the rest of the run, on the right of its parent.
        const Rect content{parent->content.top, parent->content.right, short(parent->content.bottom - 20),
                           short(parent->content.right + 200)};
        // For a parent with top 40, bottom 500 and right edge 600, the drawer spans 40 to 480 down
        // and 600 to 800 across.
        s.drawer = q7n::ui::newWindow(content);
        s.drawer->visible = false;
    }
    if (!s.drawer) return 1;
    s.drawer->drawerOpen = !s.drawer->drawerOpen;
    s.drawer->visible = s.drawer->drawerOpen;
    q7n::ui::noteWindowChanged(s.drawer);
    return 0;
}

void setThisWindowMinLimits(WindowRef window) {
    if (!window) return;
    // The current content size becomes the lower limit, so call this while the window has its
    // smallest permitted size. Point takes v first, hence height before width.
    window->minSize = Point{short(window->content.bottom - window->content.top),
                            short(window->content.right - window->content.left)};
    q7n::ui::noteWindowChanged(window);
}

void setThisWindowMaxLimits(WindowRef window, short extraWidth, short extraHeight) {
    if (!window) return;
    // Stands in when there is no main device to ask.
    Rect screen{0, 0, 1080, 1920};
    if (GDHandle gd = QDGetMainDevice(); gd && *gd) screen = (**gd).gdRect;
    const short width = short(window->content.right - window->content.left);
    const short height = short(window->content.bottom - window->content.top);
    // An extra of 0 means the full screen extent, not "no growth": a window 500 wide may grow to
    // 600 with an extra of 100, but to the screen's width with 0.
    window->maxSize.h = extraWidth == 0 ? short(screen.right - screen.left) : short(width + extraWidth);
    window->maxSize.v = extraHeight == 0 ? short(screen.bottom - screen.top) : short(height + extraHeight);
    q7n::ui::noteWindowChanged(window);
}

void speakString(ConstStr255Param text, short volumePercent, short timeoutSeconds) {
    // Maps percent to a scale where 256 is full volume: 50 gives 128, and 33 gives 84 after
    // truncation. The product is computed as int, so 200 percent does not overflow a short.
    const int level = volumePercent * 256 / 100;
    cuUtilities().speak(q7n::alerts::shownText(cuPascalBytes(text).c_str()), level,
                        timeoutSeconds == 0 ? 30 : timeoutSeconds);
}

short GetDockOrientation() {
    return 3;
}

// Only queues the request; the window stays open until the code that calls takePostedClose acts on
// it. Posting the same window twice queues it twice.
OSStatus sendCloseWindow(WindowRef window) {
    if (!window) return paramErr;
    cuChores().closes.push_back(window);
    return noErr;
}

namespace q7n::ui {

// Hands out one window per call, oldest first, and null once the queue is empty. A queued pointer
// is only compared with the open windows and not followed, so an entry for a disposed window is
// dropped without touching its memory.
WindowRef takePostedClose() {
    auto& q = cuChores().closes;
    while (!q.empty()) {
        WindowRef w = q.front();
        q.pop_front();
        // A window disposed since its close was posted is no longer named.
        if (std::find(windowOrder().begin(), windowOrder().end(), w) != windowOrder().end()) return w;
    }
    return nullptr;
}

WindowRef drawerWindow() {
    return cuChores().drawer;
}

// Drops pending closes and disposes the drawer before forgetting it; the next displayDrawerWindow
// call with a parent and a name then builds a new one.
void resetWindowChores() {
    cuChores().closes.clear();
    if (cuChores().drawer) disposeWindow(cuChores().drawer);
    cuChores().drawer = nullptr;
}

} // namespace q7n::ui

// Snapshot panels and encoders.
#include "ui/snapshot_panel.h"
#include "platform/cocoa/small_controls.h"
#include "ui/qt/snapshot_panel_impl.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>

#include <png.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "imaging/formats/gif_pictures.h"
#include "imaging/formats/jpeg_memory.h"
#include "imaging/pixels/live_view_worlds.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/snapshot_files.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/qt_images.h"

namespace q7n::ui {
namespace {

// Turns an offscreen world into the bytes of a picture file and runs the dialogs that choose where
// a snapshot is saved or which picture is loaded. One type index links the parts: 0 BMP, 1 JPEG, 2
// TIFF, 3 GIF, 4 PNG, and the same number selects the title and extension in the format table and
// the branch in the encoder. JPEG is made straight from the world; the other formats go through an
// intermediate image of A, R, G, B bytes. The functions are reached through the snapshot hooks,
// whose previous table is kept so that it can be restored.
constexpr int kJpegQuality = 50;

// Set just while a dialog runs modally, so that other code can reach it during exec(). It does not
// own the dialog, which lives on the stack of the function running it.
QPointer<QFileDialog> gSnapshotPanel;

std::unique_ptr<qd::SnapshotHooks>& savedSnapshotHooks() {
    static std::unique_ptr<qd::SnapshotHooks> saved;
    return saved;
}

// The world's pixels as A, R, G, B bytes; 16-bit pixels widened by bit replication.
std::optional<codec::ArgbImage> argbOfWorld(GWorldPtr world) {
    // Gives nothing for a null world, missing pixels, an empty rectangle or a depth other than 16
    // or 32, so the encoders behind it get at least one pixel.
    if (world == nullptr) return std::nullopt;
    PixMapHandle pm = GetGWorldPixMap(world);
    const short depth = GetPixDepth(pm);
    const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    Rect bounds{};
    GetPortBounds(world, &bounds);
    const long w = bounds.right - bounds.left;
    const long h = bounds.bottom - bounds.top;
    if (base == nullptr || w <= 0 || h <= 0 || (depth != 16 && depth != 32)) return std::nullopt;
    const long rowBytes = GetPixRowBytes(pm);
    codec::ArgbImage out(w, h);
    for (long y = 0; y < h; ++y) {
        // Rows are found by the pixmap's own row length, which may be longer than the visible
        // width needs.
        const UInt8* s = base + y * rowBytes;
        std::uint8_t* d = out.row(y);
        for (long x = 0; x < w; ++x, d += 4) {
            if (depth == 32) {
                // The pixel's first byte is not used as alpha; the result is opaque at either
                // depth.
                d[0] = 255;
                d[1] = s[x * 4 + 1];
                d[2] = s[x * 4 + 2];
                d[3] = s[x * 4 + 3];
            } else {
                // The high byte comes first, and red, green and blue take five bits each below the
                // top bit.
                const unsigned p = (unsigned(s[x * 2]) << 8) | s[x * 2 + 1];
                // Repeating the top bits in the low ones makes the full range reachable: 31
                // becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132. A plain shift would leave
                // white at 248.
                auto widen = [](unsigned c5) { return std::uint8_t((c5 << 3) | (c5 >> 2)); };
                d[0] = 255;
                d[1] = widen((p >> 10) & 31);
                d[2] = widen((p >> 5) & 31);
                d[3] = widen(p & 31);
            }
        }
    }
    return out;
}

// BMP fields are little-endian whatever the host is, so the low byte goes first; bmpPut32 likewise
// sends the low half first.
void bmpPut16(std::vector<std::uint8_t>& v, unsigned x) {
    v.push_back(std::uint8_t(x));
    v.push_back(std::uint8_t(x >> 8));
}
void bmpPut32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    bmpPut16(v, x & 0xFFFF);
    bmpPut16(v, x >> 16);
}

std::vector<std::uint8_t> encodeBmp(const codec::ArgbImage& img) {
    // BMP rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes, and (15 + 3) &
    // ~3 gives 16.
    const std::uint32_t rowBytes = std::uint32_t((img.width * 3 + 3) & ~3L);
    const std::uint32_t dataBytes = rowBytes * std::uint32_t(img.height);
    std::vector<std::uint8_t> v;
    v.reserve(54 + dataBytes);
    v.push_back('B');
    v.push_back('M');
    // The file header of 14 bytes and the info header of 40 make 54, which is also the offset of
    // the pixels. The order and width of these writes are the file layout, so none can be moved or
    // dropped.
    bmpPut32(v, 54 + dataBytes);
    bmpPut32(v, 0);
    bmpPut32(v, 54);
    bmpPut32(v, 40);
    bmpPut32(v, std::uint32_t(img.width));
    bmpPut32(v, std::uint32_t(img.height));
    bmpPut16(v, 1);
    bmpPut16(v, 24);
    bmpPut32(v, 0);
    bmpPut32(v, dataBytes);
    bmpPut32(v, 2835);
    bmpPut32(v, 2835);
    bmpPut32(v, 0);
    bmpPut32(v, 0);
    // A positive height in the header means the bottom row is stored first, so the image is walked
    // upwards. Each pixel is written blue, green, red, and alpha is dropped.
    for (long y = img.height - 1; y >= 0; --y) {
        const std::uint8_t* s = img.row(y);
        for (long x = 0; x < img.width; ++x) {
            v.push_back(s[x * 4 + 3]);
            v.push_back(s[x * 4 + 2]);
            v.push_back(s[x * 4 + 1]);
        }
        // Starts at the unpadded length, so a row 5 pixels wide gets one zero byte and a row 4
        // pixels wide gets none.
        for (std::uint32_t pad = std::uint32_t(img.width * 3); pad < rowBytes; ++pad) v.push_back(0);
    }
    return v;
}

std::optional<std::vector<std::uint8_t>> encodeTiffOf(const codec::ArgbImage& img) {
    auto rep = NSBitmapImageRep::make(img.width, img.height, 4, 0);
    if (!rep) return std::nullopt;
    for (long y = 0; y < img.height; ++y) {
        const std::uint8_t* s = img.row(y);
        std::uint8_t* d = rep->row(y);
        for (long x = 0; x < img.width; ++x) {
            // The bitmap wants R, G, B, A, so alpha moves from the first byte to the last.
            d[x * 4] = s[x * 4 + 1];
            d[x * 4 + 1] = s[x * 4 + 2];
            d[x * 4 + 2] = s[x * 4 + 3];
            d[x * 4 + 3] = s[x * 4];
        }
    }
    // The handlers are installed before each encoding, so no earlier set-up call is needed.
    cocoa::installTiffHandlers();
    return cocoa::encodeTiff(*rep);
}

} // namespace

std::optional<std::vector<std::uint8_t>> encodeInterlacedPng(const codec::ArgbImage& img) {
    if (img.width <= 0 || img.height <= 0) return std::nullopt;
    // No error handler is passed, so libpng reports failures by jumping to the setjmp point below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> rgba(std::size_t(img.width) * std::size_t(img.height) * 4);
    // These pointers lead into rgba, which must therefore keep its size until the image has been
    // written.
    std::vector<png_bytep> rows(std::size_t(img.height));
    for (long y = 0; y < img.height; ++y) {
        const std::uint8_t* s = img.row(y);
        std::uint8_t* d = rgba.data() + std::size_t(y) * std::size_t(img.width) * 4;
        for (long x = 0; x < img.width; ++x) {
            d[x * 4] = s[x * 4 + 1];
            d[x * 4 + 1] = s[x * 4 + 2];
            d[x * 4 + 2] = s[x * 4 + 3];
            d[x * 4 + 3] = s[x * 4];
        }
        rows[std::size_t(y)] = d;
    }
    // The vectors are built before this point, so a jump back here does not skip their
    // construction and they are still released on return. A missing info struct is tested first,
    // and setjmp is then not reached.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return std::nullopt;
    }
    // The output goes to memory: libpng hands over pieces of the file and each is appended to the
    // vector.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_interlace_handling(png);
    // Adam7 goes over the picture in seven passes, which is why the whole image is prepared rather
    // than fed row by row.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Gives nothing when the world can't be read, the encoder fails or the type index is unknown.
std::optional<std::vector<std::uint8_t>> encodeSnapshot(GWorldPtr world, int typeIndex) {
    if (typeIndex == 1) {
        if (world == nullptr) return std::nullopt;
        Rect bounds{};
        GetPortBounds(world, &bounds);
        UInt32 length = 0;
        Ptr data = IJG_GWorld2jpeg(world, bounds, kJpegQuality, &length);
        if (data == nullptr) return std::nullopt;
        // The bytes are copied so that the encoder's block can be released with DisposePtr and the
        // caller gets an ordinary vector.
        std::vector<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(data),
                                      reinterpret_cast<std::uint8_t*>(data) + length);
        DisposePtr(data);
        return out;
    }
    const auto image = argbOfWorld(world);
    if (!image) return std::nullopt;
    switch (typeIndex) {
    case 0:
        return encodeBmp(*image);
    case 2:
        return encodeTiffOf(*image);
    case 3:
        return formats::encodeGif(*image);
    case 4:
        return encodeInterlacedPng(*image);
    default:
        return std::nullopt;
    }
}

QFileDialog* openSnapshotPanel() {
    return gSnapshotPanel.data();
}

// Builds the format row for the save dialog. The parent owns it, and the callback is copied into
// the connection, so whatever it captures by reference must outlive the use of the pop-up.
QWidget* snapshotFormatChooser(QWidget* parent, int typeIndex, std::function<void(int)> chosen) {
    auto* view = new QWidget(parent);
    view->setObjectName("snapshotAccessory");
    auto* label = new QLabel(QObject::tr("The format of the picture"), view);
    label->setGeometry(0, 0, 80, 24);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    auto* formats = new QComboBox(view);
    formats->setObjectName("snapshotFormat");
    formats->setGeometry(90, 0, 150, 24);
    for (int i = 0; i < qd::kSnapshotFormatCount; ++i)
        formats->addItem(QObject::tr(qd::kSnapshotFormats[i].title), i);
    // Done before connecting, so choosing the initial format does not call back.
    formats->setCurrentIndex(typeIndex);
    QObject::connect(formats, &QComboBox::currentIndexChanged, view, [formats, chosen](int index) {
        // Qt signals -1 when nothing is selected, and that must not reach the format table.
        if (index < 0 || index >= qd::kSnapshotFormatCount) return;
        chosen(formats->itemData(index).toInt());
    });
    // The children are placed by hand without a layout, so the view has to state its own size: the
    // pop-up ends at 90 + 150 = 240.
    view->setMinimumSize(240, 24);
    view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return view;
}

void requireSnapshotExtension(QFileDialog* panel, int typeIndex) {
    if (panel == nullptr || typeIndex < 0 || typeIndex >= qd::kSnapshotFormatCount) return;
    const QString ext = QString::fromLatin1(qd::kSnapshotFormats[typeIndex].extension);
    panel->setDefaultSuffix(ext);
    const QStringList chosen = panel->selectedFiles();
    // Only the last suffix is replaced: with a new extension of png, "board.1.jpg" becomes
    // "board.1.png". The folder is dropped from the name, so the dialog stays in the one it shows.
    if (!chosen.isEmpty()) panel->selectFile(QFileInfo(chosen.front()).completeBaseName() + "." + ext);
}

namespace {

std::optional<qd::SnapshotSaveChoice> runSavePanel(const qd::SnapshotSaveRequest& request) {
    QFileDialog dialog;
    // Qt's own dialog has a widget layout into which the format row can be inserted; a native one
    // would not.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::LookIn, QString::fromStdString(request.message));
    dialog.setWindowTitle(QString::fromStdString(request.message));
    QPalette palette = dialog.palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(request.background.red, request.background.green,
                                                        request.background.blue));
    dialog.setPalette(palette);
    // The callback changes this copy during exec(), so afterwards it holds the last format chosen.
    // The starting index is used unchecked and must be valid for the format table.
    int typeIndex = request.typeIndex;
    dialog.setDefaultSuffix(QString::fromLatin1(qd::kSnapshotFormats[typeIndex].extension));
    dialog.selectFile(QString::fromStdString(request.name) + "." +
                      QString::fromLatin1(qd::kSnapshotFormats[typeIndex].extension));
    // The accessory: a label and the pop-up of the five formats.
    QWidget* accessory = snapshotFormatChooser(&dialog, typeIndex, [&dialog, &typeIndex](int index) {
        typeIndex = index;
        requireSnapshotExtension(&dialog, index);
    });
    // The row goes below the existing ones, and the column span of -1 stretches it to the right
    // edge.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, -1);
    gSnapshotPanel = &dialog;
    const int result = dialog.exec();
    // Cleared at once, so the finished dialog is no longer reported as open while its result is
    // read.
    gSnapshotPanel = nullptr;
    if (result != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    std::filesystem::path file = chosen.front().toStdString();
    // The format's extension is required.
    const std::string ext = std::string(".") + qd::kSnapshotFormats[typeIndex].extension;
    // Applies to typed names too: if the format's extension is .png, both "board" and "board.jpg"
    // end as "board.png". The comparison is case-sensitive, so "board.PNG" is rewritten as well.
    if (file.extension() != ext) file.replace_extension(ext);
    return qd::SnapshotSaveChoice{file, typeIndex};
}

// Every format Qt reads (BMP and GIF among them); the others through the Cocoa layer.
std::optional<codec::ArgbImage> readPictureFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // Qt's readers size the picture from its header alone: a few bytes that declare a large
    // frame would have them allocate and fill it before finding the data missing.
    if (!cocoa::pictureDataCanHold(bytes)) return std::nullopt;
    // fromData takes the length as an int here, so a larger size is capped instead of wrapping to
    // a negative number.
    QImage image = QImage::fromData(bytes.data(), int(std::min<std::size_t>(bytes.size(), INT_MAX)));
    if (image.isNull()) return qd::readSnapshotPicture(file);
    return argbImageOfQImage(image);
}

std::optional<std::filesystem::path> runOpenPanel(const std::string& title) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setWindowTitle(QString::fromStdString(title));
    QStringList patterns;
    for (const char* t : qd::kSnapshotLoadTypes) patterns << QString("*.") + t;
    // Qt takes the patterns from the parentheses, separated by spaces; the title before them is
    // just the visible name.
    dialog.setNameFilter(QString::fromStdString(title) + " (" + patterns.join(' ') + ")");
    gSnapshotPanel = &dialog;
    const int result = dialog.exec();
    gSnapshotPanel = nullptr;
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

} // namespace

void registerQtSnapshots() {
    auto& saved = savedSnapshotHooks();
    // Once a copy is held the Qt functions are in place, and saving again would lose the
    // originals.
    if (saved) return;
    saved = std::make_unique<qd::SnapshotHooks>(hooks::Hooks<qd::SnapshotHooks>::get());
    auto& s = hooks::Hooks<qd::SnapshotHooks>::get();
    s.savePanel = runSavePanel;
    s.openPanel = runOpenPanel;
    s.readPicture = readPictureFile;
    s.encode = encodeSnapshot;
    // Reads gWorld on each call, so a board world replaced after registration is still found.
    s.boardWorld = [] { return gWorld; };
}

void unregisterQtSnapshots() {
    auto& saved = savedSnapshotHooks();
    if (!saved) return;
    hooks::Hooks<qd::SnapshotHooks>::set(*saved);
    // Restoring comes first because this destroys the copy; the empty pointer then lets the hooks
    // be registered again.
    saved.reset();
}

} // namespace q7n::ui

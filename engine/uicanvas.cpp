// Canvas controls: a retained picture drawn with bitmaps and rectangles;
// pictures of controls and panels as bitmaps; images of picture buttons;
// the mouse state.
#include "userint.h"
#include "internal/bitmaps.h"
#include "internal/services.h"
#include "internal/ui.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace engine::ui {
namespace {

bool MakePicture(Control &c);
void SettleDeferred(Control &c);
bool PaintDeferred(QPainter &painter, const QRegion &region, const DeferredDraw &d);
QRect DeferredRect(const DeferredDraw &d);

class CanvasWidget : public QWidget {
public:
    CanvasWidget(QWidget *parent, int panel, int control) : QWidget(parent), panel_(panel), control_(control)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        Control *c = FindControl(panel_, control_);
        if (!c) {
            return;
        }
        // A draw left to the paint goes straight into the window where it
        // can; otherwise the picture is made and drawn. Showing the picture
        // is not a use of it.
        QRect covered;
        bool painted = false;
        if (Deferred(*c) && c->pictureAreas.empty()) {
            covered = DeferredRect(*c->deferred);
            painted = PaintDeferred(painter, event->region(), *c->deferred);
        }
        if (!painted) {
            const bool used = c->pictureUsed;
            covered = MakePicture(*c) ? c->picture.rect() : QRect();
            c->pictureUsed = used;
        }
        // The background only where the picture does not cover the widget.
        const QColor back = QColor::fromRgb(ToRgb(c->backColor));
        for (const QRect &r : QRegion(rect()).subtracted(QRegion(covered))) {
            painter.fillRect(r, back);
        }
        if (!painted && !covered.isEmpty()) {
            painter.drawImage(0, 0, c->picture);
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            QPoint p = event->position().toPoint();
            CallControl(panel_, control_, EVENT_LEFT_CLICK, p.y(), p.x());
        } else if (event->button() == Qt::RightButton) {
            QPoint p = event->position().toPoint();
            CallControl(panel_, control_, EVENT_RIGHT_CLICK, p.y(), p.x());
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            QPoint p = event->position().toPoint();
            CallControl(panel_, control_, EVENT_LEFT_CLICK_UP, p.y(), p.x());
        }
    }

private:
    int panel_, control_;
};

// Resolves VAL_ENTIRE_OBJECT and VAL_TO_EDGE against an object of w x h.
QRect Resolve(Rect r, int w, int h)
{
    if (r.height == VAL_ENTIRE_OBJECT || r.width == VAL_ENTIRE_OBJECT) {
        return QRect(0, 0, w, h);
    }
    int height = r.height == VAL_TO_EDGE ? h - r.top : r.height;
    int width = r.width == VAL_TO_EDGE ? w - r.left : r.width;
    return QRect(r.left, r.top, std::max(0, width), std::max(0, height));
}

Control *CanvasControl(int panel, int control, int *err)
{
    *err = 0;
    Control *c = FindControl(panel, control, err);
    if (c && c->kind != CTRL_CANVAS) {
        *err = UIE_InvalidControl;
        return nullptr;
    }
    return c;
}

int AddImageAsBitmap(const QImage &image, int *bitmapId)
{
    QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    BitmapData data;
    data.width = rgb.width();
    data.height = rgb.height();
    data.depth = 24;
    data.bits.resize(static_cast<size_t>(data.width) * data.height * 3);
    for (int y = 0; y < data.height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < data.width; ++x) {
            uint8_t *p = &data.bits[(static_cast<size_t>(y) * data.width + x) * 3];
            p[0] = static_cast<uint8_t>(qRed(line[x]));
            p[1] = static_cast<uint8_t>(qGreen(line[x]));
            p[2] = static_cast<uint8_t>(qBlue(line[x]));
        }
    }
    int id = AddBitmap(std::move(data));
    if (id <= 0) {
        return UIE_OutOfMemory;
    }
    *bitmapId = id;
    return 0;
}

QImage BitmapImage(const BitmapData &b)
{
    QImage image(b.width, b.height, QImage::Format_RGB32);
    for (int y = 0; y < b.height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < b.width; ++x) {
            line[x] = 0xFF000000u | b.Pixel(x, y);
        }
    }
    return image;
}

void FillRect(QImage &image, const QRect &r, int color)
{
    QRect clipped = r.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        std::fill(line + clipped.left(), line + clipped.right() + 1, ToRgb(color));
    }
}

// ----- the retained picture ------------------------------------------------
// A canvas's picture is allocated when something is drawn on it or it is
// shown, not when the canvas is made or resized: until then the canvas
// notes what its picture would hold (Control::pictureAreas).

constexpr int kOldPicture = -1;

// The picture with the size changes noted since it was made; the picture
// itself when there are none, a null image when memory runs out.
QImage PictureNow(const Control &c)
{
    if (c.pictureAreas.empty()) {
        return c.picture;
    }
    const PictureArea &outer = c.pictureAreas.back();
    QImage next(outer.width, outer.height, QImage::Format_RGB32);
    if (next.isNull()) {
        return next;
    }
    for (auto a = c.pictureAreas.rbegin(); a != c.pictureAreas.rend(); ++a) {
        if (a->color != kOldPicture) {
            FillRect(next, QRect(0, 0, a->width, a->height), a->color);
            continue;
        }
        const size_t bytes = static_cast<size_t>(a->width) * sizeof(QRgb);
        for (int y = 0; y < a->height; ++y) {
            std::memcpy(next.scanLine(y), c.picture.constScanLine(y), bytes);
        }
    }
    return next;
}

// Brings the picture to the canvas's size; false when memory runs out (what
// the canvas holds is kept for the next attempt).
bool MakePicture(Control &c)
{
    SettleDeferred(c);
    c.pictureUsed = true;
    if (c.pictureAreas.empty()) {
        return true;
    }
    QImage next = PictureNow(c);
    if (next.isNull()) {
        return false;
    }
    c.picture = std::move(next);
    c.pictureAreas.clear();
    return true;
}

// ----- stretching bitmaps --------------------------------------------------
// Nearest neighbour, no smoothing: destination pixel x takes source column
// left + floor((x + 0.5) * srcWidth / dstWidth), in exact integers, and
// rows likewise. A source reaching past the bitmap keeps its scale: the
// columns beyond the edge are clamped to the edge.

// The source index of destination positions first .. first + count - 1 of
// a destination dLen long, taken from a source s long that starts at
// `start`, clamped to a bitmap `limit` long. Stepped without a division
// per position.
std::vector<int> AxisMap(int64_t first, int count, int64_t s, int64_t dLen, int64_t start, int limit)
{
    std::vector<int> out(static_cast<size_t>(count));
    const int64_t den = 2 * dLen;
    const __int128 num = static_cast<__int128>(2 * first + 1) * s;
    int64_t q = static_cast<int64_t>(num / den);
    int64_t r = static_cast<int64_t>(num % den);
    const int64_t stepQ = 2 * s / den, stepR = 2 * s % den;
    for (int d = 0; d < count; ++d) {
        out[static_cast<size_t>(d)] = static_cast<int>(std::clamp<int64_t>(start + q, 0, limit - 1));
        q += stepQ;
        r += stepR;
        if (r >= den) {
            r -= den;
            ++q;
        }
    }
    return out;
}

// The columns a destination row takes. For the vector copy the row is cut
// into blocks of 8 pixels: a block whose sources lie within 16 pixels of
// its first source (and within the row) is copied by permuting those 16
// pixels; the others, and the pixels after the last block, one by one.
struct ColumnPlan {
    std::vector<int> columns;
    std::vector<int> base;          // per block: first source column, -1: one by one
    std::vector<int32_t> offsets;   // per block: 8 columns less its base
};

constexpr int kBlock = 8;

ColumnPlan PlanColumns(std::vector<int> columns, int rowLength)
{
    ColumnPlan plan;
    const size_t blocks = columns.size() / kBlock;
    plan.base.resize(blocks, -1);
    plan.offsets.resize(blocks * kBlock);
    for (size_t k = 0; k < blocks; ++k) {
        const int *c = &columns[k * kBlock];
        const int first = c[0];  // columns never decrease along a row
        if (c[kBlock - 1] - first < 2 * kBlock && first + 2 * kBlock <= rowLength) {
            plan.base[k] = first;
            for (int i = 0; i < kBlock; ++i) {
                plan.offsets[k * kBlock + i] = c[i] - first;
            }
        }
    }
    plan.columns = std::move(columns);
    return plan;
}

void StretchRowScalar(const uint32_t *src, const int *columns, size_t count, uint32_t *out)
{
    for (size_t x = 0; x < count; ++x) {
        out[x] = src[columns[x]];
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void StretchRowAvx2(const uint32_t *src, const ColumnPlan &plan, uint32_t *out)
{
    const __m256i seven = _mm256_set1_epi32(7);
    const size_t blocks = plan.base.size();
    for (size_t k = 0; k < blocks; ++k) {
        uint32_t *o = out + k * kBlock;
        const int base = plan.base[k];
        if (base < 0) {
            StretchRowScalar(src, &plan.columns[k * kBlock], kBlock, o);
            continue;
        }
        const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&plan.offsets[k * kBlock]));
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + base));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + base + kBlock));
        const __m256i fromLow = _mm256_permutevar8x32_epi32(low, index);
        const __m256i fromHigh = _mm256_permutevar8x32_epi32(high, index);
        const __m256i v = _mm256_blendv_epi8(fromLow, fromHigh, _mm256_cmpgt_epi32(index, seven));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), v);
    }
    const size_t done = blocks * kBlock;
    StretchRowScalar(src, plan.columns.data() + done, plan.columns.size() - done, out + done);
}

bool HaveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

void StretchRow(const uint32_t *src, const ColumnPlan &plan, uint32_t *out)
{
#if defined(__x86_64__)
    if (HaveAvx2()) {
        StretchRowAvx2(src, plan, out);
        return;
    }
#endif
    StretchRowScalar(src, plan.columns.data(), plan.columns.size(), out);
}

// A row from the bitmap's own pixels, when it has no 32-bit expansion.
void StretchRowDirect(const BitmapData &b, int row, const std::vector<int> &columns, const uint32_t *table,
                      uint32_t *out)
{
    const size_t count = columns.size();
    if (b.depth == 8) {
        const uint8_t *src = b.bits.data() + static_cast<size_t>(row) * static_cast<size_t>(b.width);
        for (size_t x = 0; x < count; ++x) {
            out[x] = table[src[columns[x]]];
        }
        return;
    }
    for (size_t x = 0; x < count; ++x) {
        out[x] = 0xFF000000u | b.Pixel(columns[x], row);
    }
}


// ----- 8-bit bitmaps through their colour table ------------------------------
// With byte permutes (AVX-512 VBMI) a row of an 8-bit bitmap is drawn 64
// destination pixels at a time straight from its indexes: the 64 indexes
// are picked from a 128-byte window of the source row with one permute,
// looked up in the table split into its blue, green and red bytes (four
// 64-byte quarters each, two permutes and a blend per colour), and
// interleaved into 32-bit pixels with unpacks. It reads a quarter of the
// bytes of the 32-bit expansion, so 8-bit bitmaps need no expansion at all.

constexpr int kWide = 64;

// The columns of a destination row in blocks of 64 pixels. A block whose
// sources lie within 128 bytes of its first source is picked by a permute
// (`base` its first source, `offsets` its 64 offsets from there); the others
// (bitmaps shrunk by more than 2) one by one from `columns`. Both are kept
// in the order the interleave needs: position 16 l + 4 k + d of a block
// holds pixel 16 k + 4 l + d, since the unpacks work within 128-bit lanes.
// The last block is padded with the last column; its extra pixels are not
// stored. (Indexes gathered to be kept as they are go in their own order.)
struct IndexedPlan {
    size_t count = 0;
    std::vector<int> base;
    std::vector<uint8_t> offsets;
    std::vector<int> columns;
};

constexpr int Interleaved(int p)
{
    const int lane = p / 16, k = (p / 4) % 4, d = p % 4;
    return 16 * k + 4 * lane + d;
}

IndexedPlan PlanIndexed(const std::vector<int> &columns, bool interleaved = true)
{
    IndexedPlan plan;
    plan.count = columns.size();
    const size_t blocks = (plan.count + kWide - 1) / kWide;
    plan.base.assign(blocks, -1);
    plan.offsets.resize(blocks * kWide);
    plan.columns.resize(blocks * kWide);
    for (size_t k = 0; k < blocks; ++k) {
        const size_t first = k * kWide;
        auto column = [&](int i) { return columns[std::min(first + static_cast<size_t>(i), plan.count - 1)]; };
        const int lowest = column(0);  // columns never decrease along a row
        const bool window = column(kWide - 1) - lowest < 2 * kWide;
        if (window) {
            plan.base[k] = lowest;
        }
        for (int p = 0; p < kWide; ++p) {
            const int c = column(interleaved ? Interleaved(p) : p);
            plan.columns[first + static_cast<size_t>(p)] = c;
            plan.offsets[first + static_cast<size_t>(p)] = window ? static_cast<uint8_t>(c - lowest) : 0;
        }
    }
    return plan;
}

// The colour table as its blue, green and red bytes.
struct TablePlanes {
    alignas(64) uint8_t blue[256];
    alignas(64) uint8_t green[256];
    alignas(64) uint8_t red[256];
};

void SplitTable(const std::vector<int> &table, TablePlanes &planes)
{
    for (int i = 0; i < 256; ++i) {
        const uint32_t c = static_cast<uint32_t>(table[static_cast<size_t>(i)]);
        planes.blue[i] = static_cast<uint8_t>(c);
        planes.green[i] = static_cast<uint8_t>(c >> 8);
        planes.red[i] = static_cast<uint8_t>(c >> 16);
    }
}

#if defined(__x86_64__)
#define KALMIO_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

struct TableQuarters {
    __m512i q[4];
};

KALMIO_VBMI inline TableQuarters LoadQuarters(const uint8_t *table)
{
    return {{_mm512_load_si512(table), _mm512_load_si512(table + 64), _mm512_load_si512(table + 128),
             _mm512_load_si512(table + 192)}};
}

KALMIO_VBMI inline __m512i LookUp(const TableQuarters &t, __m512i v, __mmask64 high)
{
    return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(t.q[0], v, t.q[1]),
                                  _mm512_permutex2var_epi8(t.q[2], v, t.q[3]));
}

// Bytes [0, n) of a 64-byte load, n clamped to 0 .. 64.
inline __mmask64 FirstBytes(long long n)
{
    return n >= 64 ? ~__mmask64{0} : n <= 0 ? __mmask64{0} : (__mmask64{1} << n) - 1;
}

// The 64 indexes block k of a row takes from the source row.
KALMIO_VBMI inline __m512i PickIndexes(const uint8_t *src, int rowLength, const IndexedPlan &plan, size_t k)
{
    const size_t first = k * kWide;
    const int base = plan.base[k];
    if (base >= 0) {
        const long long left = static_cast<long long>(rowLength) - base;
        const __m512i low = _mm512_maskz_loadu_epi8(FirstBytes(left), src + base);
        const __m512i high = _mm512_maskz_loadu_epi8(FirstBytes(left - kWide), src + base + kWide);
        const __m512i offsets = _mm512_loadu_si512(plan.offsets.data() + first);
        return _mm512_permutex2var_epi8(low, offsets, high);
    }
    alignas(64) uint8_t picked[kWide];
    const int *c = plan.columns.data() + first;
    for (int p = 0; p < kWide; ++p) {
        picked[p] = src[c[p]];
    }
    return _mm512_load_si512(picked);
}

// The indexes a destination row takes, in order (a plan made with
// interleaved false).
KALMIO_VBMI void GatherRowVbmi(const uint8_t *src, int rowLength, const IndexedPlan &plan, uint8_t *out)
{
    const size_t blocks = plan.base.size();
    for (size_t k = 0; k < blocks; ++k) {
        const size_t first = k * kWide;
        _mm512_mask_storeu_epi8(out + first, FirstBytes(static_cast<long long>(plan.count - first)),
                                PickIndexes(src, rowLength, plan, k));
    }
}

KALMIO_VBMI void DrawRowIndexedVbmi(const uint8_t *src, int rowLength, const IndexedPlan &plan,
                                    const TablePlanes &table, uint32_t *out)
{
    const TableQuarters blue = LoadQuarters(table.blue), green = LoadQuarters(table.green),
                        red = LoadQuarters(table.red);
    const __m512i opaque = _mm512_set1_epi8(static_cast<char>(0xFF));
    const size_t blocks = plan.base.size();
    for (size_t k = 0; k < blocks; ++k) {
        const size_t first = k * kWide;
        const __m512i v = PickIndexes(src, rowLength, plan, k);
        const __mmask64 upper = _mm512_movepi8_mask(v);
        const __m512i b = LookUp(blue, v, upper);
        const __m512i g = LookUp(green, v, upper);
        const __m512i r = LookUp(red, v, upper);
        const __m512i bgLow = _mm512_unpacklo_epi8(b, g), bgHigh = _mm512_unpackhi_epi8(b, g);
        const __m512i raLow = _mm512_unpacklo_epi8(r, opaque), raHigh = _mm512_unpackhi_epi8(r, opaque);
        const __m512i pixels[4] = {_mm512_unpacklo_epi16(bgLow, raLow), _mm512_unpackhi_epi16(bgLow, raLow),
                                   _mm512_unpacklo_epi16(bgHigh, raHigh), _mm512_unpackhi_epi16(bgHigh, raHigh)};
        uint32_t *o = out + first;
        const size_t left = plan.count - first;
        if (left >= kWide) {
            for (int j = 0; j < 4; ++j) {
                _mm512_storeu_si512(o + 16 * j, pixels[j]);
            }
        } else {
            for (int j = 0; j < 4 && static_cast<size_t>(16 * j) < left; ++j) {
                const size_t n = std::min<size_t>(16, left - static_cast<size_t>(16 * j));
                _mm512_mask_storeu_epi32(o + 16 * j, static_cast<__mmask16>((1u << n) - 1), pixels[j]);
            }
        }
    }
}
#undef KALMIO_VBMI

bool HaveVbmi()
{
    static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vbmi");
    return have;
}
#else
bool HaveVbmi() { return false; }
void GatherRowVbmi(const uint8_t *, int, const IndexedPlan &, uint8_t *) {}
void DrawRowIndexedVbmi(const uint8_t *, int, const IndexedPlan &, const TablePlanes &, uint32_t *) {}
#endif

DrawKernel &KernelInUse()
{
    static DrawKernel kernel = BestDrawKernel();
    return kernel;
}

}  // namespace

// ----- draws left to the paint -----------------------------------------------
// A draw of an 8-bit bitmap over the whole canvas (an image window's redraw)
// is not made in the picture at once when the table kernel is in use: the
// canvas keeps the indexes it shows, one per canvas pixel, and the colour
// table. The paint converts them straight into the window; the picture is
// made from them only when something needs it (a pixel read, a draw over
// part of it, a size change, a picture of the control). The next draw over
// the whole canvas replaces them without their ever being made. The
// picture shown and the picture made are the same pixels either way. A
// canvas whose picture was used (read, or drawn on in part) since its last
// draw over all of it has its next one made at once, since converting
// indexes left aside costs more than making the picture directly.
struct DeferredDraw {
    bool active = false;
    int width = 0, height = 0;
    std::vector<uint8_t> indexes;  // width x height, packed rows
    TablePlanes table;
};

namespace {

// Converts part `r` of the deferred indexes into the pixels of rows from
// `out` on, `stride` bytes apart.
void ConvertDeferred(const DeferredDraw &d, const QRect &r, uchar *out, qsizetype stride)
{
    std::vector<int> columns(static_cast<size_t>(r.width()));
    for (int x = 0; x < r.width(); ++x) {
        columns[static_cast<size_t>(x)] = r.left() + x;
    }
    const IndexedPlan plan = PlanIndexed(columns);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        DrawRowIndexedVbmi(d.indexes.data() + static_cast<size_t>(y) * static_cast<size_t>(d.width), d.width, plan,
                           d.table, reinterpret_cast<uint32_t *>(out + (y - r.top()) * stride));
    }
}


QRect DeferredRect(const DeferredDraw &d)
{
    return QRect(0, 0, d.width, d.height);
}

// Makes a deferred draw in the picture (which has the canvas's size: the
// draw covered it, and a size change makes the draw first).
void SettleDeferred(Control &c)
{
    if (!Deferred(c)) {
        return;
    }
    DeferredDraw &d = *c.deferred;
    d.active = false;
    if (c.picture.width() >= d.width && c.picture.height() >= d.height) {
        ConvertDeferred(d, QRect(0, 0, d.width, d.height), c.picture.bits(), c.picture.bytesPerLine());
    }
}

// Paints a deferred draw straight into the window's backing store when the
// painter writes to an image of 32-bit pixels without scaling; false
// (nothing painted) otherwise. Only the part of the store the paint may
// change (the painter's system clip) is written.
bool PaintDeferred(QPainter &painter, const QRegion &region, const DeferredDraw &d)
{
    QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) {
        return false;
    }
    QImage *target = static_cast<QImage *>(device);
    const QImage::Format format = target->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
         format != QImage::Format_ARGB32_Premultiplied) ||
        target->devicePixelRatio() != 1.0) {
        return false;
    }
    const QTransform t = painter.deviceTransform();
    const QPoint offset(qRound(t.dx()), qRound(t.dy()));
    if (t.type() > QTransform::TxTranslate || offset.x() != t.dx() || offset.y() != t.dy()) {
        return false;
    }
    const QRegion clip = engine->systemClip();
    if (clip.isEmpty()) {
        return false;
    }
    const QRegion parts = clip.intersected(region.translated(offset))
                              .intersected(QRect(offset, QSize(d.width, d.height)))
                              .intersected(target->rect());
    // The pixels go where the painter would put them (the raster engine
    // writes to the store's own memory too), without detaching it.
    uchar *bits = const_cast<uchar *>(target->constBits());
    const qsizetype stride = target->bytesPerLine();
    for (const QRect &r : parts) {
        ConvertDeferred(d, r.translated(-offset), bits + r.top() * stride + r.left() * qsizetype{4}, stride);
    }
    return true;
}
}  // namespace

bool Deferred(const Control &c)
{
    return c.deferred && c.deferred->active;
}

QWidget *CreateCanvasWidget(QWidget *parent, int panel, int control)
{
    return new CanvasWidget(parent, panel, control);
}

void ResizeCanvasPicture(Control &c)
{
    // The picture keeps what it shows; new area takes the background. The
    // change is noted here and applied when the picture is next needed.
    SettleDeferred(c);
    const int w = std::max(0, c.width), h = std::max(0, c.height);
    std::vector<PictureArea> areas = std::move(c.pictureAreas);
    if (areas.empty()) {
        areas.push_back({c.picture.width(), c.picture.height(), kOldPicture});
    }
    areas.push_back({w, h, c.backColor});
    // Fold areas that add nothing, or that add in the colour of the next.
    c.pictureAreas.clear();
    for (PictureArea a : areas) {
        a.width = std::min(a.width, w);
        a.height = std::min(a.height, h);
        if (a.width == 0 || a.height == 0) {
            continue;
        }
        if (!c.pictureAreas.empty()) {
            PictureArea &inner = c.pictureAreas.back();
            if (inner.width == a.width && inner.height == a.height) {
                continue;
            }
            if (inner.color == a.color) {
                inner = a;
                continue;
            }
        }
        c.pictureAreas.push_back(a);
    }
    if (c.pictureAreas.empty()) {
        c.picture = QImage();  // nothing left to show
    } else if (c.pictureAreas.size() == 1 && c.pictureAreas[0].color == kOldPicture &&
               c.pictureAreas[0].width == c.picture.width() && c.pictureAreas[0].height == c.picture.height()) {
        c.pictureAreas.clear();  // the same size as before
    }
}

QImage ControlImage(const Control &c)
{
    if (c.kind == CTRL_CANVAS) {
        Control &canvas = const_cast<Control &>(c);  // the picture is the canvas's own
        SettleDeferred(canvas);
        canvas.pictureUsed = true;
        return PictureNow(c);
    }
    if (c.graph) {
        return GraphImage(c);
    }
    if (c.widget) {
        return c.widget->grab().toImage();
    }
    return {};
}

QImage ReadProgramImage(const std::string &file)
{
    if (file.empty()) {
        return {};
    }
    QString path = QString::fromLocal8Bit(file.c_str());
    path.replace('\\', '/');
    if (QFileInfo(path).isRelative()) {
        path = QDir(QCoreApplication::applicationDirPath()).filePath(path);
    }
    QImageReader reader(path);
    return reader.read();
}

void SetPictureButtonImage(Control &c, const QImage &image)
{
    auto *button = qobject_cast<QToolButton *>(c.widget.data());
    if (!button) {
        return;
    }
    if (image.isNull()) {
        button->setIcon(QIcon());
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return;
    }
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setIconSize(image.size());
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

}  // namespace engine::ui

using namespace engine;
using namespace engine::ui;

DrawKernel engine::BestDrawKernel()
{
    return HaveVbmi() ? DrawKernel::Table : DrawKernel::Plain;
}

DrawKernel engine::UseDrawKernel(DrawKernel kernel)
{
    const DrawKernel previous = KernelInUse();
    KernelInUse() = kernel == DrawKernel::Table && !HaveVbmi() ? DrawKernel::Plain : kernel;
    return previous;
}

namespace {

// An 8-bit bitmap drawn over the whole canvas: its indexes are gathered
// for the paint (what the canvas held before is replaced, never made).
int DeferDraw(Control &c, const BitmapData &b, const QRect &src, const QRect &dst, const QRect &visible)
{
    if (!c.deferred) {
        c.deferred = std::make_shared<DeferredDraw>();
    }
    DeferredDraw &d = *c.deferred;
    d.active = false;
    if (!MakePicture(c)) return UIE_OutOfMemory;  // at the canvas's size, for when it is made
    c.pictureUsed = false;
    const size_t width = static_cast<size_t>(visible.width());
    try {
        d.indexes.resize(width * static_cast<size_t>(visible.height()));
    } catch (const std::bad_alloc &) {
        return UIE_OutOfMemory;
    }
    const std::vector<int> rows = AxisMap(visible.top() - dst.top(), visible.height(), src.height(), dst.height(),
                                          src.top(), b.height);
    const std::vector<int> columns = AxisMap(visible.left() - dst.left(), visible.width(), src.width(),
                                             dst.width(), src.left(), b.width);
    const bool whole = std::adjacent_find(columns.begin(), columns.end(),
                                          [](int a, int b) { return b != a + 1; }) == columns.end();  // one to one
    const IndexedPlan plan = PlanIndexed(columns, false);
    for (int y = 0; y < visible.height(); ++y) {
        uint8_t *out = d.indexes.data() + static_cast<size_t>(y) * width;
        const int sy = rows[static_cast<size_t>(y)];
        const uint8_t *source = b.bits.data() + static_cast<size_t>(sy) * static_cast<size_t>(b.width);
        if (y > 0 && sy == rows[static_cast<size_t>(y) - 1]) {
            std::memcpy(out, out - width, width);
        } else if (whole) {
            std::memcpy(out, source + columns.front(), width);
        } else {
            GatherRowVbmi(source, b.width, plan, out);
        }
    }
    d.width = visible.width();
    d.height = visible.height();
    SplitTable(b.colorTable, d.table);
    d.active = true;
    if (c.widget) c.widget->update();
    return 0;
}

}  // namespace

int CanvasDrawBitmap(int panel, int canvas, int bitmapId, Rect source, Rect destination)
{
    int err = 0;
    Control *c = CanvasControl(panel, canvas, &err);
    if (!c) return err;
    const BitmapData *b = FindBitmap(bitmapId);
    if (!b) return UIE_InvalidBitmap;
    const QRect bounds(0, 0, b->width, b->height);
    const QRect canvasRect(0, 0, std::max(0, c->width), std::max(0, c->height));
    const QRect src = Resolve(source, b->width, b->height);
    const QRect dst = Resolve(destination, canvasRect.width(), canvasRect.height());
    const QRect visible = dst.intersected(canvasRect);
    if (src.isEmpty() || visible.isEmpty() || !src.intersects(bounds)) {
        return 0;  // nothing to draw
    }
    const bool table = b->depth == 8 && KernelInUse() == DrawKernel::Table;
    const bool whole = visible == canvasRect;
    // Left to the paint unless the picture drawn before was used: then
    // this one likely will be too, and is best made at once.
    if (table && whole && !c->pictureUsed) {
        return DeferDraw(*c, *b, src, dst, visible);
    }
    if (!MakePicture(*c)) return UIE_OutOfMemory;
    if (whole) {
        c->pictureUsed = false;
    }
    // Where each visible destination column and row takes its pixel.
    const std::vector<int> rows = AxisMap(visible.top() - dst.top(), visible.height(), src.height(),
                                          dst.height(), src.top(), b->height);
    std::vector<int> columns = AxisMap(visible.left() - dst.left(), visible.width(), src.width(),
                                       dst.width(), src.left(), b->width);
    uchar *bits = c->picture.bits();
    const qsizetype stride = c->picture.bytesPerLine();
    const size_t rowBytes = static_cast<size_t>(visible.width()) * sizeof(uint32_t);
    // Each destination row from its source row; a row taking the same
    // source row as the one before is a copy of it.
    auto drawRows = [&](auto &&drawRow) {
        const uint32_t *previous = nullptr;
        for (int y = 0; y < visible.height(); ++y) {
            const int sy = rows[static_cast<size_t>(y)];
            uint32_t *line = reinterpret_cast<uint32_t *>(bits + (visible.top() + y) * stride) + visible.left();
            if (previous && sy == rows[static_cast<size_t>(y) - 1]) {
                std::memcpy(line, previous, rowBytes);
            } else {
                drawRow(sy, line);
            }
            previous = line;
        }
    };
    const size_t width = static_cast<size_t>(b->width);
    if (table) {
        const IndexedPlan plan = PlanIndexed(columns);
        TablePlanes table;
        SplitTable(b->colorTable, table);
        drawRows([&](int sy, uint32_t *line) {
            DrawRowIndexedVbmi(b->bits.data() + static_cast<size_t>(sy) * width, b->width, plan, table, line);
        });
    } else if (const uint32_t *words = BitmapWords(bitmapId)) {
        const ColumnPlan plan = PlanColumns(std::move(columns), b->width);
        drawRows([&](int sy, uint32_t *line) { StretchRow(words + static_cast<size_t>(sy) * width, plan, line); });
    } else {
        uint32_t table[256] = {};
        if (b->depth == 8) {
            for (int i = 0; i < 256; ++i) {
                table[i] = 0xFF000000u | (static_cast<uint32_t>(b->colorTable[i]) & 0xFFFFFFu);
            }
        }
        drawRows([&](int sy, uint32_t *line) { StretchRowDirect(*b, sy, columns, table, line); });
    }
    if (c->widget) c->widget->update();
    return 0;
}

int CanvasDrawRect(int panel, int canvas, Rect rect, int drawMode)
{
    int err = 0;
    Control *c = CanvasControl(panel, canvas, &err);
    if (!c) return err;
    if (drawMode != VAL_DRAW_FRAME && drawMode != VAL_DRAW_INTERIOR && drawMode != VAL_DRAW_FRAME_AND_INTERIOR) {
        return UIE_InvalidValue;
    }
    if (!MakePicture(*c)) return UIE_OutOfMemory;
    QRect r = Resolve(rect, c->picture.width(), c->picture.height());
    if (r.isEmpty()) return 0;
    int pw = std::min({c->penWidth, (r.width() + 1) / 2, (r.height() + 1) / 2});
    if (drawMode != VAL_DRAW_FRAME) {
        QRect inner = drawMode == VAL_DRAW_INTERIOR ? r : r.adjusted(pw, pw, -pw, -pw);
        FillRect(c->picture, inner, c->penFillColor);
    }
    if (drawMode != VAL_DRAW_INTERIOR) {
        FillRect(c->picture, QRect(r.left(), r.top(), r.width(), pw), c->penColor);
        FillRect(c->picture, QRect(r.left(), r.bottom() - pw + 1, r.width(), pw), c->penColor);
        FillRect(c->picture, QRect(r.left(), r.top(), pw, r.height()), c->penColor);
        FillRect(c->picture, QRect(r.right() - pw + 1, r.top(), pw, r.height()), c->penColor);
    }
    if (c->widget) c->widget->update();
    return 0;
}

int CanvasClear(int panel, int canvas, Rect rect)
{
    int err = 0;
    Control *c = CanvasControl(panel, canvas, &err);
    if (!c) return err;
    if (!MakePicture(*c)) return UIE_OutOfMemory;
    FillRect(c->picture, Resolve(rect, c->picture.width(), c->picture.height()), c->backColor);
    if (c->widget) c->widget->update();
    return 0;
}

int CanvasStartBatchDraw(int panel, int canvas)
{
    int err = 0;
    return CanvasControl(panel, canvas, &err) ? 0 : err;
}

int CanvasEndBatchDraw(int panel, int canvas)
{
    int err = 0;
    Control *c = CanvasControl(panel, canvas, &err);
    if (!c) return err;
    if (c->widget) c->widget->update();
    return 0;
}

int CanvasGetPixel(int panel, int canvas, int x, int y, int *color)
{
    int err = 0;
    Control *c = CanvasControl(panel, canvas, &err);
    if (!c) return err;
    if (!color) return UIE_InvalidArgument;
    if (!MakePicture(*c)) return UIE_OutOfMemory;
    if (!c->picture.rect().contains(x, y)) return UIE_InvalidValue;
    *color = static_cast<int>(c->picture.pixel(x, y) & 0xFFFFFF);
    return 0;
}

int GetCtrlDisplayBitmap(int panel, int control, int includeLabel, int *bitmapId)
{
    (void)includeLabel;
    int err = 0;
    Control *c = FindControl(panel, control, &err);
    if (!c) return err;
    if (!bitmapId) return UIE_InvalidArgument;
    QImage image = ControlImage(*c);
    if (image.isNull()) return UIE_InvalidControl;
    return AddImageAsBitmap(image, bitmapId);
}

int GetPanelDisplayBitmap(int panel, int scope, Rect area, int *bitmapId)
{
    (void)scope;
    Panel *p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    if (!bitmapId) return UIE_InvalidArgument;
    if (!p->client) return UIE_InvalidPanel;
    QRect r = Resolve(area, p->width, p->height);
    if (r.isEmpty()) return UIE_InvalidValue;
    return AddImageAsBitmap(p->client->grab(r).toImage(), bitmapId);
}

int SetCtrlBitmap(int panel, int control, int imageId, int bitmapId)
{
    (void)imageId;
    int err = 0;
    Control *c = FindControl(panel, control, &err);
    if (!c) return err;
    if (!qobject_cast<QToolButton *>(c->widget.data())) return UIE_InvalidControl;
    if (bitmapId == 0) {
        SetPictureButtonImage(*c, QImage());
        return 0;
    }
    const BitmapData *b = FindBitmap(bitmapId);
    if (!b) return UIE_InvalidBitmap;
    SetPictureButtonImage(*c, BitmapImage(*b));
    return 0;
}

// ---------------------------------------------------------------------------
// Mouse state: the layer follows the mouse events it sees (in every window),
// so that the state is the one its callbacks were told about.

namespace engine::ui {
namespace {
struct MouseState {
    QPoint global;
    bool left = false, right = false;
    Qt::KeyboardModifiers modifiers;
    bool seen = false;
};
MouseState &Mouse()
{
    static MouseState m;
    return m;
}
}  // namespace

void NoteMouseEvent(const QMouseEvent *event)
{
    MouseState &m = Mouse();
    m.global = event->globalPosition().toPoint();
    m.left = event->buttons() & Qt::LeftButton;
    m.right = event->buttons() & Qt::RightButton;
    m.modifiers = event->modifiers();
    m.seen = true;
}

void ResetMouseState() { Mouse() = MouseState{}; }

}  // namespace engine::ui

int GetRelativeMouseState(int panel, int control, int *x, int *y, int *leftButton, int *rightButton,
                          int *keyModifiers)
{
    QWidget *w = nullptr;
    if (control == 0) {
        Panel *p = FindPanel(panel);
        if (!p) return UIE_InvalidPanel;
        w = p->client;
    } else {
        int err = 0;
        Control *c = FindControl(panel, control, &err);
        if (!c) return err;
        w = c->widget;
    }
    if (!w) return UIE_InvalidControl;
    MouseState &m = Mouse();
    QPoint global = engine::TestMode() ? m.global : QCursor::pos();
    QPoint local = w->mapFromGlobal(global);
    if (x) *x = local.x();
    if (y) *y = local.y();
    bool left = m.left, right = m.right;
    if (!engine::TestMode()) {
        Qt::MouseButtons live = QGuiApplication::mouseButtons();
        left = live & Qt::LeftButton;
        right = live & Qt::RightButton;
    }
    if (leftButton) *leftButton = left;
    if (rightButton) *rightButton = right;
    if (keyModifiers) {
        int mods = 0;
        if (m.modifiers & Qt::ShiftModifier) mods |= VAL_SHIFT_MODIFIER;
        if (m.modifiers & Qt::ControlModifier) mods |= VAL_MENUKEY_MODIFIER;
        if (m.modifiers & Qt::AltModifier) mods |= VAL_UNDERLINE_MODIFIER;
        *keyModifiers = mods;
    }
    return 0;
}

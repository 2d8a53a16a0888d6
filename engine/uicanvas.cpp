// Canvas controls: a retained picture drawn with bitmaps and rectangles;
// pictures of controls and panels as bitmaps; the mouse state.
#include "userint.h"
#include "internal/bitmaps.h"
#include "internal/services.h"
#include "internal/ui.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace engine::ui {
namespace {

class CanvasWidget : public QWidget {
public:
    CanvasWidget(QWidget *parent, int panel, int control) : QWidget(parent), panel_(panel), control_(control)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (Control *c = FindControl(panel_, control_)) {
            painter.fillRect(rect(), QColor::fromRgb(ToRgb(c->backColor)));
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

uint32_t BitmapPixel(const BitmapData &b, int x, int y)
{
    size_t i = static_cast<size_t>(y) * b.width + x;
    if (b.depth == 8) {
        uint8_t index = b.bits[i];
        return index < b.colorTable.size() ? static_cast<uint32_t>(b.colorTable[index]) & 0xFFFFFF : 0;
    }
    const uint8_t *p = &b.bits[i * 3];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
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
            line[x] = 0xFF000000u | BitmapPixel(b, x, y);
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

}  // namespace

QWidget *CreateCanvasWidget(QWidget *parent, int panel, int control)
{
    return new CanvasWidget(parent, panel, control);
}

void ResizeCanvasPicture(Control &c)
{
    // The picture keeps what it shows; new area takes the background.
    QImage next(std::max(0, c.width), std::max(0, c.height), QImage::Format_RGB32);
    next.fill(ToRgb(c.backColor));
    QPainter painter(&next);
    painter.drawImage(0, 0, c.picture);
    painter.end();
    c.picture = next;
}

QImage ControlImage(const Control &c)
{
    if (c.kind == CTRL_CANVAS) {
        return c.picture;
    }
    if (c.graph) {
        return GraphImage(c);
    }
    if (c.widget) {
        return c.widget->grab().toImage();
    }
    return {};
}

}  // namespace engine::ui

using namespace engine;
using namespace engine::ui;

int CanvasDrawBitmap(int panel, int canvas, int bitmapId, Rect source, Rect destination)
{
    int err = 0;
    Control *c = CanvasControl(panel, canvas, &err);
    if (!c) return err;
    const BitmapData *b = FindBitmap(bitmapId);
    if (!b) return UIE_InvalidBitmap;
    const QRect bounds(0, 0, b->width, b->height);
    QRect src = Resolve(source, b->width, b->height);
    QRect dst = Resolve(destination, c->picture.width(), c->picture.height());
    if (src.isEmpty() || dst.isEmpty() || !src.intersects(bounds)) {
        return 0;  // nothing to draw
    }
    const int64_t sw = src.width(), sh = src.height(), dw = dst.width(), dh = dst.height();
    // Nearest neighbour, no smoothing: destination pixel x takes source
    // column left + floor((x + 0.5) * srcWidth / dstWidth), in exact
    // integers. A source reaching past the bitmap keeps its scale: the
    // columns beyond the edge are clamped to the edge.
    auto sourceIndex = [](int64_t d, int64_t s, int64_t dLen, int start, int limit) {
        int64_t i = start + std::min((2 * d + 1) * s / (2 * dLen), s - 1);
        return static_cast<int>(std::clamp<int64_t>(i, 0, limit - 1));
    };
    QRect visible = dst.intersected(c->picture.rect());
    if (visible.isEmpty()) {
        return 0;
    }
    std::vector<int> columns(visible.width());
    for (int x = visible.left(); x <= visible.right(); ++x) {
        columns[x - visible.left()] = sourceIndex(x - dst.left(), sw, dw, src.left(), b->width);
    }
    for (int y = visible.top(); y <= visible.bottom(); ++y) {
        int sy = sourceIndex(y - dst.top(), sh, dh, src.top(), b->height);
        QRgb *line = reinterpret_cast<QRgb *>(c->picture.scanLine(y));
        for (int x = visible.left(); x <= visible.right(); ++x) {
            line[x] = 0xFF000000u | BitmapPixel(*b, columns[x - visible.left()], sy);
        }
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
    auto *button = qobject_cast<QToolButton *>(c->widget.data());
    if (!button) return UIE_InvalidControl;
    if (bitmapId == 0) {
        button->setIcon(QIcon());
        return 0;
    }
    const BitmapData *b = FindBitmap(bitmapId);
    if (!b) return UIE_InvalidBitmap;
    button->setIcon(QIcon(QPixmap::fromImage(BitmapImage(*b))));
    button->setIconSize(QSize(b->width, b->height));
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

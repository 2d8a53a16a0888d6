// Graph controls: lines, rectangles and x-y plots in axis units, clipped
// to the plot area, with cursors that follow the mouse.
//
// Geometry: the plot area is the control less a one-pixel edge on every
// side, less room for the graph's label (16 pixels at the top) and the axis
// numbers (44 pixels at the left; 18 at the bottom and 12 at the right)
// while those are shown. Cursors are invisible until given a style.
// The axis minimum lies on the plot area's first pixel and the maximum on
// its last, so a graph of width w with its labels hidden and the x axis
// from 0 to w - 3 has exactly one axis unit per pixel.
#include "userint.h"
#include "internal/ui.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine::ui {

// One drawn item on a graph: a line, a rectangle or an x-y series, kept in axis units and mapped
// to pixels only when the graph is rendered.
struct GraphPlot {
    enum Kind { Line, Rectangle, XY };
    Kind kind = Line;
    int handle = 0;
    std::vector<double> xs, ys;  // Line and Rectangle: two points
    int color = VAL_WHITE;
    int fillColor = VAL_TRANSPARENT;
    int plotStyle = VAL_THIN_LINE;
    int pointStyle = VAL_NO_POINT;
    // Every pointFrequency-th point gets a marker; Render treats values below 1 as 1.
    int pointFrequency = 1;
};

// Position is in axis units; Render maps it to pixels with the current ranges.
struct GraphCursor {
    double x = 0, y = 0;
    int mode = VAL_FREE_FORM;
    int crossHair = VAL_NO_CROSS;
    int pointStyle = VAL_NO_POINT;
    int color = VAL_YELLOW;
};

// All per-graph data, shared by the rendering code, the mouse handlers and the public functions,
// which reach it through Control::graph.
struct GraphState {
    // Used as the axis ranges while the matching auto flag is false, and also under autoscaling
    // when no plot has a finite value on that axis.
    double xmin = 0, xmax = 10, ymin = 0, ymax = 10;
    bool xauto = true, yauto = true;
    std::vector<GraphPlot> plots;
    // Only ever incremented, so a handle is not reused after its plot is deleted, even after all
    // plots are cleared.
    int nextPlot = 1;
    int plotBg = VAL_BLACK;
    int graphBg = VAL_LT_GRAY;
    int gridColor = VAL_GRAY;
    bool xgrid = false, ygrid = false;
    bool xlabels = true, ylabels = true;
    bool border = true;
    bool labelVisible = true;
    std::map<int, double> stored;  // attributes kept for reading back
    // The public functions number these 1 to 4, but Render draws only the first and only the first
    // follows the mouse.
    GraphCursor cursors[4];
    // Set by a left press inside the plot area while the first cursor is free-form; cleared on the
    // left release.
    bool dragging = false;
    // Last pixel the cursor was moved to, so a mouse move within the same pixel sends no event.
    QPoint dragPixel;
};

namespace {

struct Area {
    int left, top, width, height;
};

// Example: a 200 by 100 control with a label and both number sets shown gives left 45, top 17,
// right 187 and bottom 81, so the area is 142 by 64 pixels.
Area PlotArea(const Control &c)
{
    const GraphState &g = *c.graph;
    int left = 1, top = 1, right = c.width - 1, bottom = c.height - 1;
    if (g.labelVisible && !c.labelText.empty()) top += 16;
    if (g.ylabels) left += 44;
    if (g.xlabels) {
        bottom -= 18;
        right -= 12;  // room for the last x number
    }
    // Very small controls give a zero width or height; Render then draws only the background.
    return Area{left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// Effective axis ranges (autoscaled axes follow the plots).
void Ranges(const GraphState &g, double *xmin, double *xmax, double *ymin, double *ymax)
{
    *xmin = g.xmin;
    *xmax = g.xmax;
    *ymin = g.ymin;
    *ymax = g.ymax;
    // Scans every plot's x or y values, skipping NaN and infinities, for the lowest and highest
    // finite value.
    auto scale = [&](bool x, double *lo, double *hi) {
        double a = INFINITY, b = -INFINITY;
        for (const GraphPlot &p : g.plots) {
            for (double v : x ? p.xs : p.ys) {
                if (std::isfinite(v)) {
                    a = std::min(a, v);
                    b = std::max(b, v);
                }
            }
        }
        // No finite value anywhere leaves a at +inf and b at -inf, so the stored range stays in
        // effect.
        if (a > b) return;
        // All values equal, say 5, gives the range 4 to 6, so Mapper never divides by a zero span.
        if (a == b) {
            a -= 1;
            b += 1;
        }
        *lo = a;
        *hi = b;
    };
    if (g.xauto) scale(true, xmin, xmax);
    if (g.yauto) scale(false, ymin, ymax);
}

// Converts between axis units and pixel positions inside the plot area, in both directions, with y
// growing upward in axis units but downward in pixels.
struct Mapper {
    Area a;
    double xmin, xmax, ymin, ymax;
    // Example: area left 1, width 98, axis 0 to 97: Px(0) is 1 and Px(97) is 98, the first and
    // last pixels of the area.
    double Px(double x) const { return a.left + (x - xmin) * (a.width - 1) / (xmax - xmin); }
    double Py(double y) const { return a.top + (ymax - y) * (a.height - 1) / (ymax - ymin); }
    // Inverse of Px for a pixel column; with a width of 0 or 1 every pixel maps to xmin.
    double X(int px) const
    {
        return a.width > 1 ? xmin + (px - a.left) * (xmax - xmin) / (a.width - 1) : xmin;
    }
    double Y(int py) const
    {
        return a.height > 1 ? ymax - (py - a.top) * (ymax - ymin) / (a.height - 1) : ymax;
    }
};

Mapper MapperFor(const Control &c)
{
    Mapper m;
    m.a = PlotArea(c);
    Ranges(*c.graph, &m.xmin, &m.xmax, &m.ymin, &m.ymax);
    return m;
}

// Rounds halves upward, so 2.5 gives 3 and -2.5 gives -2.
int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Writes single pixels straight into the image, dropping any pixel outside the plot area it was
// built with.
class Raster {
public:
    Raster(QImage &image, const Area &a) : image_(image), a_(a) {}
    void Pixel(int x, int y, int color)
    {
        if (x >= a_.left && x < a_.left + a_.width && y >= a_.top && y < a_.top + a_.height) {
            // The image is RGB32, so each scan line is an array of QRgb values.
            reinterpret_cast<QRgb *>(image_.scanLine(y))[x] = ToRgb(color);
        }
    }
    // A segment between pixel positions, clipped to the plot area.
    void Line(double x0, double y0, double x1, double y1, int color)
    {
        // A NaN or infinite coordinate drops the whole segment, so a NaN in an x-y series leaves a
        // gap.
        if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) {
            return;
        }
        // The clip box reaches half a pixel past the area edges, so a segment ending on an edge
        // pixel keeps that pixel after rounding.
        double lo[2] = {static_cast<double>(a_.left), static_cast<double>(a_.top)};
        double hi[2] = {static_cast<double>(a_.left + a_.width - 1), static_cast<double>(a_.top + a_.height - 1)};
        double p0[2] = {x0, y0}, d[2] = {x1 - x0, y1 - y0};
        double t0 = 0, t1 = 1;
        // Narrows the segment's parameter range t0..t1 to the part inside the box, one axis at a
        // time.
        for (int k = 0; k < 2; ++k) {
            // A segment parallel to this axis is either wholly inside the box on this axis or
            // wholly outside it.
            if (d[k] == 0) {
                if (p0[k] < lo[k] - 0.5 || p0[k] > hi[k] + 0.5) return;
                continue;
            }
            double ta = (lo[k] - 0.5 - p0[k]) / d[k], tb = (hi[k] + 0.5 - p0[k]) / d[k];
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            // An empty parameter range means the segment misses the box entirely.
            if (t0 > t1) return;
        }
        int ax = Round(x0 + t0 * d[0]), ay = Round(y0 + t0 * d[1]);
        int bx = Round(x0 + t1 * d[0]), by = Round(y0 + t1 * d[1]);
        // Integer line walk between the clipped, rounded ends: (0,0) to (2,1) sets pixels (0,0),
        // (1,1) and (2,1).
        int dx = std::abs(bx - ax), sx = ax < bx ? 1 : -1;
        int dy = -std::abs(by - ay), sy = ay < by ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            Pixel(ax, ay, color);
            if (ax == bx && ay == by) break;
            int e2 = 2 * err;
            if (e2 >= dy) { err += dy; ax += sx; }
            if (e2 <= dx) { err += dx; ay += sy; }
        }
    }
    // Draws in pixel coordinates, with any corner order; fill goes down first and the frame over
    // it.
    void Rect(double x0, double y0, double x1, double y1, int frame, int fill)
    {
        if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) {
            return;
        }
        // Corners far outside stay just outside, so their edges are clipped away.
        auto clampX = [&](double v) { return Round(std::min(std::max(v, a_.left - 2.0), a_.left + a_.width + 1.0)); };
        auto clampY = [&](double v) { return Round(std::min(std::max(v, a_.top - 2.0), a_.top + a_.height + 1.0)); };
        // Sorting the corners makes l <= r and t <= b, so the loops below run at least once.
        int l = clampX(std::min(x0, x1)), r = clampX(std::max(x0, x1));
        int t = clampY(std::min(y0, y1)), b = clampY(std::max(y0, y1));
        if (fill != VAL_TRANSPARENT) {
            for (int y = t; y <= b; ++y) {
                for (int x = l; x <= r; ++x) Pixel(x, y, fill);
            }
        }
        if (frame != VAL_TRANSPARENT) {
            for (int x = l; x <= r; ++x) {
                Pixel(x, t, frame);
                Pixel(x, b, frame);
            }
            for (int y = t; y <= b; ++y) {
                Pixel(l, y, frame);
                Pixel(r, y, frame);
            }
        }
    }
    // VAL_SOLID_SQUARE is a filled 3 by 3 block, VAL_EMPTY_SQUARE the outline of a 5 by 5 square,
    // VAL_SIMPLE_DOT one pixel; any other style draws nothing.
    void Marker(int x, int y, int style, int color)
    {
        switch (style) {
        case VAL_SOLID_SQUARE:
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) Pixel(x + dx, y + dy, color);
            break;
        case VAL_EMPTY_SQUARE:
            for (int k = -2; k <= 2; ++k) {
                Pixel(x + k, y - 2, color);
                Pixel(x + k, y + 2, color);
                Pixel(x - 2, y + k, color);
                Pixel(x + 2, y + k, color);
            }
            break;
        case VAL_SIMPLE_DOT: Pixel(x, y, color); break;
        default: break;
        }
    }

private:
    QImage &image_;
    Area a_;
};

// Builds the whole control image: background, text with QPainter, then grid, plots and the first
// cursor pixel by pixel through Raster.
QImage Render(const Control &c)
{
    const GraphState &g = *c.graph;
    // A zero or negative control size still yields a 1 by 1 image.
    QImage image(std::max(1, c.width), std::max(1, c.height), QImage::Format_RGB32);
    image.fill(ToRgb(g.graphBg));
    Mapper m = MapperFor(c);
    const Area &a = m.a;
    if (a.width <= 0 || a.height <= 0) {
        return image;
    }
    {
        // The painter lives only in this block, so its drawing is finished before Raster writes
        // into the image's scan lines.
        QPainter painter(&image);
        painter.fillRect(a.left, a.top, a.width, a.height, QColor::fromRgb(ToRgb(g.plotBg)));
        if (g.border) {
            painter.setPen(QColor(0x40, 0x40, 0x40));
            // With a one-pixel pen this outline falls on the pixels just outside the plot area.
            painter.drawRect(a.left - 1, a.top - 1, a.width + 1, a.height + 1);
        }
        painter.setPen(Qt::black);
        QFont font = painter.font();
        font.setPixelSize(10);
        painter.setFont(font);
        if (g.labelVisible && !c.labelText.empty()) {
            painter.drawText(QRect(0, 1, c.width, 15), Qt::AlignCenter, QString::fromStdString(c.labelText));
        }
        // Only the axis ends are labelled, each with up to four significant digits.
        if (g.ylabels) {
            painter.drawText(QRect(0, a.top - 6, a.left - 3, 12), Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(m.ymax, 'g', 4));
            painter.drawText(QRect(0, a.top + a.height - 7, a.left - 3, 12), Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(m.ymin, 'g', 4));
        }
        if (g.xlabels) {
            int y = a.top + a.height + 2;
            painter.drawText(QRect(a.left - 20, y, 40, 14), Qt::AlignCenter, QString::number(m.xmin, 'g', 4));
            painter.drawText(QRect(a.left + a.width - 20, y, 40, 14), Qt::AlignCenter,
                             QString::number(m.xmax, 'g', 4));
        }
    }
    Raster raster(image, a);
    if (g.xgrid || g.ygrid) {
        // Nine lines per enabled axis, at the tenths of the area, with integer division placing
        // them.
        for (int k = 1; k < 10; ++k) {
            if (g.xgrid) {
                int x = a.left + k * (a.width - 1) / 10;
                raster.Line(x, a.top, x, a.top + a.height - 1, g.gridColor);
            }
            if (g.ygrid) {
                int y = a.top + k * (a.height - 1) / 10;
                raster.Line(a.left, y, a.left + a.width - 1, y, g.gridColor);
            }
        }
    }
    // Later plots lie over earlier ones.
    for (const GraphPlot &p : g.plots) {
        switch (p.kind) {
        case GraphPlot::Line:
            raster.Line(m.Px(p.xs[0]), m.Py(p.ys[0]), m.Px(p.xs[1]), m.Py(p.ys[1]), p.color);
            break;
        case GraphPlot::Rectangle:
            raster.Rect(m.Px(p.xs[0]), m.Py(p.ys[0]), m.Px(p.xs[1]), m.Py(p.ys[1]), p.color, p.fillColor);
            break;
        case GraphPlot::XY:
            // Joins consecutive points; a series of n points gives n - 1 segments.
            for (size_t i = 0; i + 1 < p.xs.size(); ++i) {
                double x0 = m.Px(p.xs[i]), y0 = m.Py(p.ys[i]), x1 = m.Px(p.xs[i + 1]), y1 = m.Py(p.ys[i + 1]);
                raster.Line(x0, y0, x1, y1, p.color);
                // The fat style adds a copy of each segment one pixel lower.
                if (p.plotStyle == VAL_FAT_LINE) {
                    raster.Line(x0, y0 + 1, x1, y1 + 1, p.color);
                }
            }
            // A single point is always marked, as a simple dot when its style is VAL_NO_POINT, so
            // it stays visible.
            if (p.xs.size() == 1 || p.plotStyle == VAL_CONNECTED_POINTS) {
                int every = std::max(1, p.pointFrequency);
                for (size_t i = 0; i < p.xs.size(); i += every) {
                    double x = m.Px(p.xs[i]), y = m.Py(p.ys[i]);
                    // The 1e9 bound keeps Round's conversion to int in range; Raster then drops
                    // points outside the area.
                    if (std::isfinite(x) && std::isfinite(y) && std::fabs(x) < 1e9 && std::fabs(y) < 1e9) {
                        raster.Marker(Round(x), Round(y), p.xs.size() == 1 && p.pointStyle == VAL_NO_POINT
                                                                ? VAL_SIMPLE_DOT : p.pointStyle, p.color);
                    }
                }
            }
            break;
        }
    }
    // Default cursor settings have VAL_NO_POINT and no cross hair, so the cursor draws nothing
    // until one of these is set.
    const GraphCursor &cur = g.cursors[0];
    if (cur.color != VAL_TRANSPARENT) {
        // Clamping before Round keeps the int conversion in range for a cursor far off the axes.
        int x = Round(std::min(std::max(m.Px(cur.x), -1e6), 1e6));
        int y = Round(std::min(std::max(m.Py(cur.y), -1e6), 1e6));
        if (cur.crossHair == VAL_LONG_CROSS) {
            raster.Line(x, a.top, x, a.top + a.height - 1, cur.color);
            raster.Line(a.left, y, a.left + a.width - 1, y, cur.color);
        }
        raster.Marker(x, y, cur.pointStyle, cur.color);
    }
    return image;
}

// Keeps only the panel and control numbers and looks the control up on each event.
class GraphWidget : public QWidget {
public:
    GraphWidget(QWidget *parent, int panel, int control) : QWidget(parent), panel_(panel), control_(control)
    {
        // Render fills every pixel of the widget, so Qt need not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        Control *c = FindControl(panel_, control_);
        if (!c || !c->graph) return;
        QPainter painter(this);
        painter.drawImage(0, 0, Render(*c));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) return;
        QPoint p = event->position().toPoint();
        // The click's y and x are passed to the callback in that order.
        CallControl(panel_, control_, EVENT_LEFT_CLICK, p.y(), p.x());
        // Looked up again after the callback, so the state read here is what the callback left.
        Control *c = FindControl(panel_, control_);
        if (!c || !c->graph) return;
        Mapper m = MapperFor(*c);
        const Area &a = m.a;
        bool inside = p.x() >= a.left && p.x() < a.left + a.width && p.y() >= a.top && p.y() < a.top + a.height;
        // Presses outside the plot area, or on a graph whose first cursor is not free-form, only
        // report the click.
        if (!inside || c->graph->cursors[0].mode != VAL_FREE_FORM) return;
        // The cursor jumps to the press and follows the drag.
        c->graph->dragging = true;
        MoveCursorTo(*c, m, p);
        CallControl(panel_, control_, EVENT_VAL_CHANGED, 1, 0);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        Control *c = FindControl(panel_, control_);
        // Moves count only during a drag started by a press and with the left button still held.
        if (!c || !c->graph || !c->graph->dragging || !(event->buttons() & Qt::LeftButton)) return;
        Mapper m = MapperFor(*c);
        QPoint p = event->position().toPoint();
        // Positions beyond the area are pulled to its nearest edge pixel, keeping the cursor on
        // the axes.
        p.setX(std::min(std::max(p.x(), m.a.left), m.a.left + m.a.width - 1));
        p.setY(std::min(std::max(p.y(), m.a.top), m.a.top + m.a.height - 1));
        if (p == c->graph->dragPixel) return;
        MoveCursorTo(*c, m, p);
        CallControl(panel_, control_, EVENT_VAL_CHANGED, 1, 0);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) return;
        Control *c = FindControl(panel_, control_);
        if (!c || !c->graph || !c->graph->dragging) return;
        c->graph->dragging = false;
        // The release ends the drag with a commit event after the value-changed events sent while
        // dragging.
        CallControl(panel_, control_, EVENT_COMMIT, 1, 0);
    }

private:
    // Stores the pixel and its axis-unit position in the first cursor, then schedules a repaint.
    void MoveCursorTo(Control &c, const Mapper &m, QPoint p)
    {
        c.graph->dragPixel = p;
        c.graph->cursors[0].x = m.X(p.x());
        c.graph->cursors[0].y = m.Y(p.y());
        update();
    }

    int panel_, control_;
};

// Clears *err, then returns the control only when it exists and is a graph with state; a missing
// control leaves whatever FindControl set in *err.
Control *GraphControl(int panel, int graph, int *err)
{
    *err = 0;
    Control *c = FindControl(panel, graph, err);
    if (c && (c->kind != CTRL_GRAPH || !c->graph)) {
        *err = UIE_InvalidControl;
        return nullptr;
    }
    return c;
}

bool ValidColor(int color, bool transparentOk)
{
    // Accepts 0 through 0xFFFFFF, plus VAL_TRANSPARENT when allowed.
    return (color >= 0 && color <= 0xFFFFFF) || (transparentOk && color == VAL_TRANSPARENT);
}

// Gives the plot the next handle, appends it so it draws over earlier plots, and returns that
// handle.
int AddPlot(Control &c, GraphPlot plot)
{
    plot.handle = c.graph->nextPlot++;
    c.graph->plots.push_back(std::move(plot));
    if (c.widget) c.widget->update();
    return c.graph->plots.back().handle;
}

// Converts n elements of type T to doubles; the caller must supply at least n elements.
template <typename T>
void ReadArray(const void *data, int n, std::vector<double> &out)
{
    const T *p = static_cast<const T *>(data);
    out.resize(n);
    for (int i = 0; i < n; ++i) out[i] = static_cast<double>(p[i]);
}

// Returns false for an unknown type code so the caller can reject it.
bool ReadTyped(const void *data, int n, int type, std::vector<double> &out)
{
    switch (type) {
    case VAL_CHAR: ReadArray<signed char>(data, n, out); return true;
    case VAL_UNSIGNED_CHAR: ReadArray<unsigned char>(data, n, out); return true;
    case VAL_SHORT_INTEGER: ReadArray<int16_t>(data, n, out); return true;
    case VAL_UNSIGNED_SHORT_INTEGER: ReadArray<uint16_t>(data, n, out); return true;
    case VAL_INTEGER: ReadArray<int32_t>(data, n, out); return true;
    case VAL_UNSIGNED_INTEGER: ReadArray<uint32_t>(data, n, out); return true;
    case VAL_FLOAT: ReadArray<float>(data, n, out); return true;
    case VAL_DOUBLE: ReadArray<double>(data, n, out); return true;
    default: return false;
    }
}

}  // namespace

QWidget *CreateGraphWidget(QWidget *parent, int panel, int control)
{
    return new GraphWidget(parent, panel, control);
}

std::shared_ptr<GraphState> NewGraphState() { return std::make_shared<GraphState>(); }

// Returns false and sets *error, when error is given, for an invalid value or an unknown
// attribute.
bool GraphSetAttribute(Control &c, int attribute, double value, int *error)
{
    GraphState &g = *c.graph;
    auto fail = [&](int e) {
        if (error) *error = e;
        return false;
    };
    // Clamping to the int range first keeps the conversion in range for huge values.
    int v = static_cast<int>(std::min(std::max(value, -2147483648.0), 2147483647.0));
    switch (attribute) {
    case ATTR_PLOT_BGCOLOR:
    case ATTR_GRAPH_BGCOLOR:
    case ATTR_GRID_COLOR:
        // Background and grid colors cannot be VAL_TRANSPARENT.
        if (!ValidColor(v, false)) return fail(UIE_InvalidValue);
        (attribute == ATTR_PLOT_BGCOLOR ? g.plotBg : attribute == ATTR_GRAPH_BGCOLOR ? g.graphBg : g.gridColor) = v;
        break;
    case ATTR_XGRID_VISIBLE: g.xgrid = v != 0; break;
    case ATTR_YGRID_VISIBLE: g.ygrid = v != 0; break;
    case ATTR_XLABEL_VISIBLE: g.xlabels = v != 0; break;
    case ATTR_YLABEL_VISIBLE: g.ylabels = v != 0; break;
    case ATTR_BORDER_VISIBLE: g.border = v != 0; break;
    case ATTR_LABEL_VISIBLE: g.labelVisible = v != 0; break;
    // These have no effect on drawing; they are only stored and returned by GraphGetAttribute.
    case ATTR_XAXIS_GAIN:
    case ATTR_EDGE_STYLE:
        g.stored[attribute] = value;
        break;
    default: return fail(UIE_InvalidAttribute);
    }
    if (c.widget) c.widget->update();
    return true;
}

// Flags come back as 0 or 1; any attribute not listed returns false with *value untouched.
bool GraphGetAttribute(const Control &c, int attribute, double *value)
{
    const GraphState &g = *c.graph;
    Area a = PlotArea(c);
    switch (attribute) {
    case ATTR_PLOT_BGCOLOR: *value = g.plotBg; return true;
    case ATTR_GRAPH_BGCOLOR: *value = g.graphBg; return true;
    case ATTR_GRID_COLOR: *value = g.gridColor; return true;
    case ATTR_XGRID_VISIBLE: *value = g.xgrid; return true;
    case ATTR_YGRID_VISIBLE: *value = g.ygrid; return true;
    case ATTR_XLABEL_VISIBLE: *value = g.xlabels; return true;
    case ATTR_YLABEL_VISIBLE: *value = g.ylabels; return true;
    case ATTR_BORDER_VISIBLE: *value = g.border; return true;
    // Derived from the current control size and label settings, not stored.
    case ATTR_PLOT_AREA_WIDTH: *value = a.width; return true;
    case ATTR_PLOT_AREA_HEIGHT: *value = a.height; return true;
    case ATTR_PLOT_AREA_TOP: *value = a.top; return true;
    case ATTR_PLOT_AREA_LEFT: *value = a.left; return true;
    case ATTR_XAXIS_GAIN:
    case ATTR_EDGE_STYLE: {
        // Before any set, VAL's gain reads as 1.0 and the edge style as 0.0.
        auto it = g.stored.find(attribute);
        *value = it == g.stored.end() ? (attribute == ATTR_XAXIS_GAIN ? 1.0 : 0.0) : it->second;
        return true;
    }
    default: return false;
    }
}

// Lets code outside this file get the same picture the widget paints.
QImage GraphImage(const Control &c) { return Render(c); }

}  // namespace engine::ui

using namespace engine::ui;

// Sets each axis independently: VAL_MANUAL fixes a range, VAL_AUTOSCALE follows the plots,
// VAL_NO_CHANGE leaves the axis as it is.
int SetAxisRange(int panel, int graph, int xAxisScaling, double xmin, double xmax, int yAxisScaling,
                 double ymin, double ymax)
{
    int err = 0;
    Control *c = GraphControl(panel, graph, &err);
    if (!c) return err;
    // Manual ranges must be finite with lo < hi, which Mapper's divisions rely on; the range
    // arguments are ignored for the other modes.
    auto valid = [](int mode, double lo, double hi) {
        if (mode == VAL_MANUAL) return std::isfinite(lo) && std::isfinite(hi) && lo < hi;
        return mode == VAL_AUTOSCALE || mode == VAL_NO_CHANGE;
    };
    // Both axes are checked before either is changed, so a bad y leaves the x axis untouched.
    if (!valid(xAxisScaling, xmin, xmax) || !valid(yAxisScaling, ymin, ymax)) {
        return UIE_InvalidValue;
    }
    GraphState &g = *c->graph;
    if (xAxisScaling == VAL_MANUAL) {
        g.xauto = false;
        g.xmin = xmin;
        g.xmax = xmax;
    } else if (xAxisScaling == VAL_AUTOSCALE) {
        // The stored manual range is kept, to be used again if autoscaling finds no finite data.
        g.xauto = true;
    }
    if (yAxisScaling == VAL_MANUAL) {
        g.yauto = false;
        g.ymin = ymin;
        g.ymax = ymax;
    } else if (yAxisScaling == VAL_AUTOSCALE) {
        g.yauto = true;
    }
    if (c->widget) c->widget->update();
    return 0;
}

// Returns the new plot's handle, or an error code.
int PlotLine(int panel, int graph, double x1, double y1, double x2, double y2, int color)
{
    int err = 0;
    Control *c = GraphControl(panel, graph, &err);
    if (!c) return err;
    if (!ValidColor(color, true)) return UIE_InvalidValue;
    GraphPlot p;
    p.kind = GraphPlot::Line;
    p.xs = {x1, x2};
    p.ys = {y1, y2};
    p.color = color;
    return AddPlot(*c, std::move(p));
}

int PlotRectangle(int panel, int graph, double x1, double y1, double x2, double y2, int color, int fillColor)
{
    int err = 0;
    Control *c = GraphControl(panel, graph, &err);
    if (!c) return err;
    if (!ValidColor(color, true) || !ValidColor(fillColor, true)) return UIE_InvalidValue;
    GraphPlot p;
    p.kind = GraphPlot::Rectangle;
    p.xs = {x1, x2};
    p.ys = {y1, y2};
    p.color = color;
    p.fillColor = fillColor;
    return AddPlot(*c, std::move(p));
}

// Copies the arrays into doubles, so the caller's buffers need not outlive the call.
int PlotXY(int panel, int graph, const void *xArray, const void *yArray, int numberOfPoints, int xDataType,
           int yDataType, int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color)
{
    (void)lineStyle;
    int err = 0;
    Control *c = GraphControl(panel, graph, &err);
    if (!c) return err;
    // Both arrays must be non-null with at least one point each.
    if (!xArray || !yArray || numberOfPoints <= 0) return UIE_InvalidArgument;
    if (!ValidColor(color, true)) return UIE_InvalidValue;
    GraphPlot p;
    p.kind = GraphPlot::XY;
    // Either type code being unknown rejects the whole plot.
    if (!ReadTyped(xArray, numberOfPoints, xDataType, p.xs) || !ReadTyped(yArray, numberOfPoints, yDataType, p.ys)) {
        return UIE_InvalidValue;
    }
    p.color = color;
    // Plot style, point style and point frequency are stored as given; Render decides what they
    // draw.
    p.plotStyle = plotStyle;
    p.pointStyle = pointStyle;
    p.pointFrequency = pointFrequency;
    return AddPlot(*c, std::move(p));
}

// Removes one plot by handle, or all plots with VAL_ALL_PLOTS; VAL_NO_DRAW as refresh skips the
// repaint.
int DeleteGraphPlot(int panel, int graph, int plotHandle, int refresh)
{
    int err = 0;
    Control *c = GraphControl(panel, graph, &err);
    if (!c) return err;
    auto &plots = c->graph->plots;
    if (plotHandle == VAL_ALL_PLOTS) {
        plots.clear();
    } else {
        auto it = std::find_if(plots.begin(), plots.end(), [&](const GraphPlot &p) { return p.handle == plotHandle; });
        // An unknown handle changes nothing and reports an invalid value.
        if (it == plots.end()) return UIE_InvalidValue;
        plots.erase(it);
    }
    if (refresh != VAL_NO_DRAW && c->widget) c->widget->update();
    return 0;
}

// Schedules a repaint of the graph widget, when one exists.
int RefreshGraph(int panel, int graph)
{
    int err = 0;
    Control *c = GraphControl(panel, graph, &err);
    if (!c) return err;
    if (c->widget) c->widget->update();
    return 0;
}

// Cursor numbers run from 1 to 4; each attribute checks its own value set before storing it.
int SetCursorAttribute(int panel, int graph, int cursorNumber, int attribute, int value)
{
    int err = 0;
    Control *c = GraphControl(panel, graph, &err);
    if (!c) return err;
    if (cursorNumber < 1 || cursorNumber > 4) return UIE_InvalidValue;
    GraphCursor &cur = c->graph->cursors[cursorNumber - 1];
    switch (attribute) {
    case ATTR_CURSOR_MODE:
        if (value != VAL_FREE_FORM && value != VAL_SNAP_TO_POINT) return UIE_InvalidValue;
        cur.mode = value;
        break;
    case ATTR_CROSS_HAIR_STYLE:
        if (value != VAL_NO_CROSS && value != VAL_LONG_CROSS) return UIE_InvalidValue;
        cur.crossHair = value;
        break;
    case ATTR_CURSOR_POINT_STYLE:
        // Any value from VAL_NO_POINT through VAL_SIMPLE_DOT is accepted.
        if (value < VAL_NO_POINT || value > VAL_SIMPLE_DOT) return UIE_InvalidValue;
        cur.pointStyle = value;
        break;
    case ATTR_CURSOR_COLOR:
        if (!ValidColor(value, true)) return UIE_InvalidValue;
        cur.color = value;
        break;
    default: return UIE_InvalidAttribute;
    }
    if (c->widget) c->widget->update();
    return 0;
}

// Either output pointer may be null, and that coordinate is then skipped.
int GetGraphCursor(int panel, int graph, int cursorNumber, double *x, double *y)
{
    int err = 0;
    Control *c = GraphControl(panel, graph, &err);
    if (!c) return err;
    if (cursorNumber < 1 || cursorNumber > 4) return UIE_InvalidValue;
    if (x) *x = c->graph->cursors[cursorNumber - 1].x;
    if (y) *y = c->graph->cursors[cursorNumber - 1].y;
    return 0;
}

// Rejects non-finite positions and stores the position clamped to the effective axis ranges.
int SetGraphCursor(int panel, int graph, int cursorNumber, double x, double y)
{
    int err = 0;
    Control *c = GraphControl(panel, graph, &err);
    if (!c) return err;
    if (cursorNumber < 1 || cursorNumber > 4) return UIE_InvalidValue;
    if (!std::isfinite(x) || !std::isfinite(y)) return UIE_InvalidValue;
    double xmin, xmax, ymin, ymax;
    // Effective ranges include autoscaling: with an x axis from 0 to 10, x = 15 is stored as 10.
    Ranges(*c->graph, &xmin, &xmax, &ymin, &ymax);
    GraphCursor &cur = c->graph->cursors[cursorNumber - 1];
    // A cursor stays on the axes.
    cur.x = std::min(std::max(x, xmin), xmax);
    cur.y = std::min(std::max(y, ymin), ymax);
    if (c->widget) c->widget->update();
    return 0;
}

// Resource files built into the program: registration, parsing on first
// use, and loading panels and menu bars from them.
#include "testhooks.h"
#include "userint.h"
#include "internal/services.h"
#include "internal/ui.h"
#include "internal/uiresource.h"
#include "internal/uirparse.h"

#include <QDebug>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace engine {
namespace {

// A registered resource file: the text and callback table as given, and what parsing made of it.
// `parsed` records that parsing was tried, so a bad file is parsed and warned about only once.
// `valid` says whether `contents` may be used.
struct ResourceFile {
    const char *text = nullptr;
    const UirCallback *callbacks = nullptr;
    bool parsed = false;
    bool valid = false;
    uir::File contents;
};

std::string Key(const std::string &fileName)
{
    // Callers may give a path; the base name, without regard to case, names the file.
    std::string base = fileName;
    // Both '/' and '\\' end a directory, so "ui\\Main.UIR" and "main.uir" both give the key
    // "main.uir".
    auto slash = base.find_last_of("/\\");
    if (slash != std::string::npos) {
        base = base.substr(slash + 1);
    }
    std::transform(base.begin(), base.end(), base.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return base;
}

std::map<std::string, ResourceFile> &Files()
{
    // A function-local static is built on first use, so registrations made during static
    // initialization of other files find the map ready.
    static std::map<std::string, ResourceFile> files;
    return files;
}

ResourceFile *Find(const std::string &fileName)
{
    auto it = Files().find(Key(fileName));
    if (it == Files().end()) {
        return nullptr;
    }
    ResourceFile &f = it->second;
    // Parsing happens on the first lookup, not at registration. A file that fails to parse returns
    // nullptr on every later lookup, with no second warning, until RegisterUirFile clears
    // `parsed`.
    if (!f.parsed) {
        f.parsed = true;
        std::string error;
        f.valid = uir::Parse(f.text, it->first, f.contents, error);
        if (!f.valid) {
            qWarning("%s", error.c_str());
        }
    }
    return f.valid ? &f : nullptr;
}

// Loads a test has asked to fail: file key and panel number.
std::multiset<std::pair<std::string, int>> &FailingLoads()
{
    // A multiset, so the same file and panel can be asked to fail more than once; each failing
    // LoadPanel uses up one entry.
    static std::multiset<std::pair<std::string, int>> loads;
    return loads;
}

void ResetFailingLoads() { FailingLoads().clear(); }

// The comma expression registers the reset handler during static initialization, so a reset drops
// any pending failures.
const bool registered = (RegisterResetHandler(&ResetFailingLoads), true);

const uir::PanelDef *FindPanelDef(const ResourceFile &f, int resourceId)
{
    // The loop does not stop at the first match, so when two panels share a number the later
    // definition wins.
    const uir::PanelDef *def = nullptr;
    for (const auto &p : f.contents.panels) {
        if (p.number == resourceId) {
            def = &p;
        }
    }
    return def;
}

}  // namespace

bool RegisterUirFile(const char *fileName, const char *text, const UirCallback *callbacks)
{
    // Registering a key again replaces its text and callbacks and forces a fresh parse on the next
    // lookup. The pointers are stored, not copied, so they must stay valid while the file can be
    // looked up.
    ResourceFile &f = Files()[Key(fileName)];
    f.text = text;
    f.callbacks = callbacks;
    f.parsed = false;
    return true;
}

namespace ui {

ResolvedCallback ResolveCallback(const std::string &fileName, const std::string &name)
{
    ResolvedCallback out;
    ResourceFile *f = Find(fileName);
    if (!f || !f->callbacks) {
        return out;
    }
    // The callback table ends at the first entry whose name is null, and the first entry with a
    // matching name wins. `found` may be true while the pointer of the kind a caller needs is
    // null, which is why LoadPanel tests the pointer itself.
    for (const UirCallback *c = f->callbacks; c->name; ++c) {
        if (name == c->name) {
            out.found = true;
            out.control = c->control;
            out.panel = c->panel;
            out.menu = c->menu;
            break;
        }
    }
    return out;
}

}  // namespace ui
}  // namespace engine

using namespace engine;
using namespace engine::ui;

int LoadPanel(int parentPanel, const char *fileName, int resourceId)
{
    if (!fileName) {
        return UIE_InvalidArgument;
    }
    ResourceFile *f = Find(fileName);
    if (!f) {
        return UIE_ResourceNotFound;
    }
    const uir::PanelDef *def = FindPanelDef(*f, resourceId);
    if (!def) {
        return UIE_ResourceNotFound;
    }
    // This is checked only after the panel definition is found, so a queued failure is used up
    // only by a load that would otherwise have gone ahead.
    auto failing = FailingLoads().find({Key(fileName), resourceId});
    if (failing != FailingLoads().end()) {
        FailingLoads().erase(failing);
        return UIE_ResourceNotFound;
    }
    // Every callback the panel names must be bound before anything is made.
    ResolvedCallback panelCb;
    if (!def->callback.empty()) {
        panelCb = ResolveCallback(fileName, def->callback);
        if (!panelCb.panel) {
            return UIE_CallbackNotBound;
        }
    }
    std::vector<CtrlCallbackPtr> controlCbs;
    for (const auto &c : def->controls) {
        CtrlCallbackPtr cb = nullptr;
        if (!c.callback.empty()) {
            cb = ResolveCallback(fileName, c.callback).control;
            if (!cb) {
                return UIE_CallbackNotBound;
            }
        }
        controlCbs.push_back(cb);
    }
    // A negative result from CreatePanel is an error code and is returned unchanged.
    int handle = CreatePanel(parentPanel, def->title, def->top, def->left, def->height, def->width);
    if (handle < 0) {
        return handle;
    }
    Panel *p = FindPanel(handle);
    p->callback = panelCb.panel;
    p->callbackName = def->callback;
    // `controlCbs` was filled in the same order as `def->controls`, so index i pairs each control
    // with its resolved callback. A failed control discards the whole panel.
    for (size_t i = 0; i < def->controls.size(); ++i) {
        const uir::ControlDef &cd = def->controls[i];
        int id = CreateControl(*p, cd.kind, cd.id, cd.label, cd.top, cd.left, cd.height, cd.width);
        if (id < 0) {
            DiscardPanel(handle);
            return id;
        }
        Control *c = FindControl(handle, id);
        c->callback = controlCbs[i];
        c->callbackName = cd.callback;
        ApplyControlDef(*p, *c, cd);
    }
    for (const auto &[number, value] : def->attrs) {
        double v = 0;
        // Text that reads as a number takes the double overload, so "12" sets 12.0; any other
        // text, such as "Main", is set as a string.
        if (uir::detail::ToNumber(value, v)) {
            SetPanelAttribute(handle, number, v);
        } else {
            SetPanelAttribute(handle, number, value.c_str());
        }
    }
    if (!def->menuBar.empty()) {
        for (const auto &m : f->contents.menuBars) {
            // The panel names its bar by constant, not by number. The loop does not break, so
            // every bar with that constant is created.
            if (m.constant == def->menuBar) {
                int bar = CreateMenuBar(handle, m, fileName);
                if (bar < 0) {
                    DiscardPanel(handle);
                    return bar;
                }
            }
        }
    }
    return handle;
}

int LoadMenuBar(int panel, const char *fileName, int resourceId)
{
    if (!fileName) {
        return UIE_InvalidArgument;
    }
    if (!FindPanel(panel)) {
        return UIE_InvalidPanel;
    }
    ResourceFile *f = Find(fileName);
    if (!f) {
        return UIE_ResourceNotFound;
    }
    for (const auto &m : f->contents.menuBars) {
        if (m.number == resourceId) {
            // The first bar with a matching number is the one created. The panel was checked
            // before the file is parsed.
            return CreateMenuBar(panel, m, fileName);
        }
    }
    return UIE_ResourceNotFound;
}

int enginetest::FailNextLoadPanel(const char *fileName, int resourceId)
{
    ResourceFile *f = fileName ? Find(fileName) : nullptr;
    // A failure is queued only for a file and panel that exist, so a mistyped name returns an
    // error instead of queuing a failure no load could ever consume.
    if (!f || !FindPanelDef(*f, resourceId)) {
        return UIE_ResourceNotFound;
    }
    FailingLoads().insert({Key(fileName), resourceId});
    return 0;
}

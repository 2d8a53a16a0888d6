// Modal progress dialog. For a user it is a Qt progress dialog; in test
// mode nothing is shown: the dialog is recorded and cancels when a test
// asks for it.
#include "toolbox.h"
#include "userint.h"
#include "utility.h"
#include "internal/services.h"
#include "internal/servicehooks.h"
#include "internal/ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProgressDialog>

#include <map>
#include <memory>

namespace {

// Escape and the close box cancel even when no cancel button is shown.
class ProgressWidget : public QProgressDialog {
public:
    bool cancelled = false;
    ProgressWidget(const QString &label, const QString &cancelText)
        : QProgressDialog(label, cancelText, 0, 100, QApplication::activeWindow())
    {
        connect(this, &QProgressDialog::canceled, this, [this] { cancelled = true; });
    }

protected:
    void reject() override { cancelled = true; }
    void closeEvent(QCloseEvent *event) override
    {
        cancelled = true;
        event->ignore();
    }
};

// A reader may report hundreds of times a second, and drawing the dialog
// each time would take longer than the reading. The dialog shows the first
// report at once, and is brought up to date (the percentage drawn, the
// events run, which it needs to see a cancel and to be moved) at the first
// report a tenth of a second after it last was; the reports in between only
// tell of a cancel already seen.
constexpr long long kUpdateEveryMs = 100;

struct Progress {
    int updates = 0;
    bool cancelled = false;
    long long updatedAt = 0;   // the engine clock when the events last ran
    std::unique_ptr<ProgressWidget> widget;
};

struct ProgressState {
    std::map<int, Progress> open;
    int nextHandle = 1;
};

ProgressState &State()
{
    static ProgressState state;
    return state;
}

void ResetProgress() { State().open.clear(); }

const bool registered = (engine::RegisterResetHandler(&ResetProgress), true);

}  // namespace

namespace engine::hooks {
int OpenProgressDialogCount() { return static_cast<int>(State().open.size()); }
}  // namespace engine::hooks

int CreateProgressDialog(const char *title, const char *indicatorLabel, int, int,
                         const char *cancelButtonText)
{
    Progress progress;
    std::string label = indicatorLabel ? indicatorLabel : "";
    std::string cancelText = cancelButtonText ? cancelButtonText : "";
    if (engine::TestMode()) {
        enginetest::PopupRecord record;
        record.kind = enginetest::PopupKind::Progress;
        record.title = title ? title : "";
        record.text = label;
        if (!cancelText.empty()) {
            record.buttons.push_back(cancelText);
        }
        engine::hooks::RecordPopup(std::move(record));
    } else {
        if (!qApp) {
            return UIE_NotInitialized;
        }
        progress.widget = std::make_unique<ProgressWidget>(QString::fromUtf8(label.c_str()),
                                                           engine::ui::DisplayText(cancelText));
        ProgressWidget *w = progress.widget.get();
        if (cancelText.empty()) {
            w->setCancelButton(nullptr);
        }
        w->setWindowTitle(QString::fromUtf8(title ? title : ""));
        w->setWindowModality(Qt::ApplicationModal);
        w->setAutoReset(false);
        w->setAutoClose(false);
        w->setMinimumDuration(0);
        w->setValue(0);
        w->show();
        QCoreApplication::processEvents();
        progress.updatedAt = EngineClockMs() - kUpdateEveryMs;   // the first report shows at once
    }
    ProgressState &s = State();
    int handle = s.nextHandle++;
    s.open.emplace(handle, std::move(progress));
    return handle;
}

int UpdateProgressDialog(int progressDialog, int percentComplete, int processEvents)
{
    auto it = State().open.find(progressDialog);
    if (it == State().open.end()) {
        return UIE_InvalidArgument;
    }
    Progress &p = it->second;
    ++p.updates;
    if (engine::TestMode()) {
        engine::hooks::RecordProgressUpdate(percentComplete);
        int cancelAt = engine::hooks::CancelProgressAt();
        if (cancelAt > 0 && p.updates >= cancelAt) {
            p.cancelled = true;
        }
        return p.cancelled ? 1 : 0;
    }
    int value = percentComplete < 0 ? 0 : (percentComplete > 100 ? 100 : percentComplete);
    // The dialog needs the events to repaint and to see a cancel, even when
    // the caller does not ask for the others to run; being application
    // modal, it keeps user input away from every other window meanwhile.
    (void)processEvents;
    const long long now = EngineClockMs();
    if (now - p.updatedAt < kUpdateEveryMs) {
        p.cancelled = p.cancelled || p.widget->cancelled;
        return p.cancelled ? 1 : 0;
    }
    p.updatedAt = now;
    p.widget->setValue(value);
    QCoreApplication::processEvents();
    // The widget may have gone with a reset run by a callback.
    it = State().open.find(progressDialog);
    if (it == State().open.end()) {
        return 1;
    }
    if (it->second.widget && it->second.widget->cancelled) {
        it->second.cancelled = true;
    }
    return it->second.cancelled ? 1 : 0;
}

void DiscardProgressDialog(int progressDialog)
{
    State().open.erase(progressDialog);
}

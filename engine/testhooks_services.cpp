// Test hooks of the services half of the layer: popup records and
// scripted answers, actions run on the next modal window, progress-dialog
// cancels and the injected clock.
#include "testhooks.h"
#include "utility.h"
#include "internal/services.h"
#include "internal/servicehooks.h"

#include <deque>
#include <utility>

namespace engine::hooks {
namespace {

// Scripted input for one test. ResetHooks replaces it whole, which empties every queue and returns
// to the real clock.
struct HookState {
    std::vector<enginetest::PopupRecord> log;
    std::deque<int> confirmAnswers;
    std::deque<int> genericAnswers;
    std::deque<FileAnswer> fileAnswers;
    std::deque<std::function<void()>> modalActions;
    int cancelProgressAt = 0;
    std::vector<int> progressUpdates;
    // Empty while the real clock is used; whether it holds a value is what ClockInjected reports.
    std::optional<long long> clockMs;
};

HookState &State()
{
    static HookState state;
    return state;
}

// Pops and returns the front element, or nullopt on an empty queue, which callers take as having
// no scripted answer.
template <typename T>
std::optional<T> TakeFront(std::deque<T> &queue)
{
    if (queue.empty()) {
        return std::nullopt;
    }
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}

void ResetHooks() { State() = HookState{}; }

// Registers ResetHooks during static initialisation, so Init and Reset clear these hooks with the
// rest of the layer.
const bool registered = (engine::RegisterResetHandler(&ResetHooks), true);

}  // namespace

void RecordPopup(enginetest::PopupRecord record) { State().log.push_back(std::move(record)); }
std::optional<int> TakeConfirmAnswer() { return TakeFront(State().confirmAnswers); }
std::optional<int> TakeGenericAnswer() { return TakeFront(State().genericAnswers); }
std::optional<FileAnswer> TakeFileSelectAnswer() { return TakeFront(State().fileAnswers); }
int CancelProgressAt() { return State().cancelProgressAt; }
void RecordProgressUpdate(int percent) { State().progressUpdates.push_back(percent); }
std::optional<long long> InjectedClockMs() { return State().clockMs; }

}  // namespace engine::hooks

namespace engine {

// Takes one queued action, even an empty std::function. Returns whether one was queued, so the
// caller knows it was taken even when it did nothing.
bool RunPendingModalAction()
{
    auto action = hooks::TakeFront(hooks::State().modalActions);
    if (!action) {
        return false;
    }
    if (*action) {
        (*action)();
    }
    return true;
}

bool ClockInjected() { return hooks::State().clockMs.has_value(); }

}  // namespace engine

namespace enginetest {

using engine::hooks::State;

const std::vector<PopupRecord> &PopupLog() { return State().log; }

void ClearPopupLog()
{
    State().log.clear();
    State().progressUpdates.clear();
}

void AnswerConfirm(int answer) { State().confirmAnswers.push_back(answer); }
void AnswerGeneric(int button) { State().genericAnswers.push_back(button); }
void AnswerFileSelect(const std::string &path, int result)
{
    State().fileAnswers.push_back({path, result});
}
// A cancel is queued as an empty path with result 0, so it is taken in turn with the other file
// answers.
void AnswerFileSelectCancel() { State().fileAnswers.push_back({std::string(), 0}); }
void OnNextModal(std::function<void()> action)
{
    State().modalActions.push_back(std::move(action));
}

// Zero and negative values both mean never cancel.
void CancelProgressAtUpdate(int n) { State().cancelProgressAt = n > 0 ? n : 0; }
const std::vector<int> &ProgressUpdates() { return State().progressUpdates; }
int OpenProgressDialogs() { return engine::hooks::OpenProgressDialogCount(); }

void SetClockMs(long long ms) { State().clockMs = ms; }

void AdvanceClockMs(long long ms)
{
    // Advancing a real clock freezes it at its current reading first.
    long long now = State().clockMs ? *State().clockMs : EngineClockMs();
    // With the clock injected at 1000, AdvanceClockMs(50) makes it 1050. With the real clock
    // reading R, it becomes injected at R + 50.
    State().clockMs = now + ms;
}

void UseRealClock() { State().clockMs.reset(); }

}  // namespace enginetest

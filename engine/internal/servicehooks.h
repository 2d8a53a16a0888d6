// Internal to the engine layer: what the popups, the progress dialog and
// the clock take from the test hooks (scripted answers, records, the
// injected clock).
#pragma once

#include "../testhooks.h"

#include <optional>
#include <string>

namespace engine::hooks {

void RecordPopup(enginetest::PopupRecord record);

// The next scripted answer of a kind, if one is left.
std::optional<int> TakeConfirmAnswer();
std::optional<int> TakeGenericAnswer();
struct FileAnswer {
    std::string path;
    int result = 0;
};
std::optional<FileAnswer> TakeFileSelectAnswer();

// Progress dialogs
int CancelProgressAt();   // 0 = never
void RecordProgressUpdate(int percent);
int OpenProgressDialogCount();   // kept by the progress dialogs

// The injected clock, if any.
std::optional<long long> InjectedClockMs();

}  // namespace engine::hooks

// Message popups recorded by the layer's test hooks.
#pragma once

#include <string>
#include <vector>

#include "testhooks.h"

namespace testlog {

// Message popups shown since the log was last cleared, each as
// title + separator + text.
inline std::vector<std::string> Messages(const std::string &separator = "|")
{
    std::vector<std::string> out;
    for (const auto &p : enginetest::PopupLog()) {
        if (p.kind == enginetest::PopupKind::Message) {
            out.push_back(p.title + separator + p.text);
        }
    }
    return out;
}

}  // namespace testlog

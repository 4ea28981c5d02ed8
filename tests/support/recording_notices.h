// Notices that record what a person would have seen.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "notices/notices.h"

namespace monitor::testing {

/** Notices that remember what a person would have seen, in order. */
class RecordingNotices final : public Notices {
  public:
    struct Alert {
        std::string text;
        TTipoAlerta kind;
    };

    bool ExibeAlerta(const std::string& text, TTipoAlerta kind, const std::string&,
                     const std::string&) override {
        alerts.push_back({text, kind});
        events.push_back("alert: " + text);
        ++open;
        maxOpen = std::max(maxOpen, open);
        // What happens while the modal alert waits for the user (timer ticks, tray clicks).
        if (whileShown) whileShown(text);
        --open;
        return answer;
    }
    void ExibeCarregando(bool close) override {
        progressOpen = !close;
        events.push_back(close ? "progress closed" : "progress shown");
    }
    void MensagemCarregando(const std::string& message) override {
        if (progressOpen && !message.empty()) events.push_back("progress: " + message);
    }

    std::vector<Alert> alerts;
    std::vector<std::string> events;
    bool progressOpen = false;
    bool answer = false;
    std::function<void(const std::string&)> whileShown;
    int open = 0;     // alerts on screen now
    int maxOpen = 0;  // most alerts on screen at once
};

}  // namespace monitor::testing

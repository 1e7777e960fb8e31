// A real terminal for tests: a program runs in a tmux pane of its own
// server, keys are typed into it and the pane's contents are read back.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qb::bios::test {

// Runs a shell command; its standard output.
inline std::string shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline bool have_tmux() {
    return !shell("command -v tmux").empty();
}

class Pane {
  public:
    // The command runs with the test's workstation (QBSTATION).
    Pane(const std::string& term, int cols, int rows, const std::string& command)
        : tmux_("tmux -f /dev/null -L qbtest" + std::to_string(getpid()) + "-" +
                std::to_string(++panes_)) {
        shell(tmux_ + " new-session -d -s qb -x " + std::to_string(cols) + " -y " +
              std::to_string(rows) + " \"env TERM=" + term +
              " QBSTATION=" + std::getenv("QBSTATION") + " " + command + "\" 2>&1");
    }
    ~Pane() { shell(tmux_ + " kill-server 2>/dev/null"); }
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    // The pane's lines, with attributes as escape sequences when `attrs`.
    std::vector<std::string> lines(bool attrs) const {
        std::string all = shell(tmux_ + " capture-pane -p -t qb" + (attrs ? " -e" : ""));
        std::vector<std::string> out;
        for (std::size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1)
            out.push_back(all.substr(at, nl - at));
        return out;
    }

    // Waits until row shows text.
    bool shows(std::size_t row, const std::string& text) const {
        for (int i = 0; i < 100; ++i) {
            auto l = lines(false);
            if (l.size() > row && l[row].find(text) != std::string::npos) return true;
            usleep(30000);
        }
        return false;
    }

    // Keys as tmux names them ("F10", "S-F10", "NPage", "Space") or
    // literal text, one argument each.
    void send(const std::string& keys) const { shell(tmux_ + " send-keys -t qb " + keys); }

  private:
    static inline int panes_ = 0;
    std::string tmux_;
};

}  // namespace qb::bios::test

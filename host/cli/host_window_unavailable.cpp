// Systems without a host window yet: edit says so instead of opening one.
#include "host_window.h"

namespace tbhost {

std::unique_ptr<HostWindow> HostWindow::open(int, int, const std::string&, std::string* error) {
    *error = "editor windows are not available on this system yet";
    return nullptr;
}

}  // namespace tbhost

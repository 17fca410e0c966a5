// A plug-in object made in the test, on the host library's in-process host:
// the host is made first and goes last, so the object's callbacks, from its
// constructor to its destructor, reach the host's log and answers.
#pragma once

#include <memory>
#include <utility>

#include "plugin_instance.h"

namespace tbtest {

template <typename Effect>
class HostedEffect {
public:
    // Builds Effect(callback, args...) and hands its AEffect to the host.
    template <typename... Args>
    explicit HostedEffect(Args&&... args)
        : host(tbhost::PluginInstance::createHost()),
          effect(tbhost::PluginInstance::callback(), std::forward<Args>(args)...) {
        host->adopt(effect.getAeffect());
    }

    HostedEffect(const HostedEffect&) = delete;
    HostedEffect& operator=(const HostedEffect&) = delete;

    std::unique_ptr<tbhost::PluginInstance> host;
    Effect effect;
};

}  // namespace tbtest

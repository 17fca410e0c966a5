// The tests' in-process host: the host library's PluginInstance adopting a
// plug-in object made in the test, from its constructor's first callback on.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio_effect.h"
#include "hosted_effect.h"
#include "locked_log.h"
#include "plugin_instance.h"

namespace tbtest {
namespace {

using namespace std::chrono_literals;

// Asks the host for its version while it is being made, and tells when it goes.
class AskingEffect : public AudioEffectX {
public:
    AskingEffect(audioMasterCallback host, bool* gone) : AudioEffectX(host, 1, 1), gone(gone) {
        versionSeen = getMasterVersion();
    }
    ~AskingEffect() override {
        if (gone != nullptr) *gone = true;
    }
    VstIntPtr versionSeen = 0;
    bool* gone;
};

TEST(InProcessHost, AnswersTheObjectsConstructorBeforeAdoptingIt) {
    auto host = tbhost::PluginInstance::createHost();
    host->settings().version = 2300;
    AskingEffect effect(tbhost::PluginInstance::callback(), nullptr);
    host->adopt(effect.getAeffect());
    EXPECT_EQ(effect.versionSeen, 2300);
    EXPECT_EQ(host->log().count(audioMasterVersion), 1);
    EXPECT_EQ(host->effect(), effect.getAeffect());
    effect.setParameterAutomated(0, 0.25f);
    ASSERT_EQ(host->log().automations.size(), 1u);
    EXPECT_EQ(host->log().automations[0].second, 0.25f);
}

TEST(InProcessHost, LeavesTheAdoptedObjectToItsOwner) {
    bool gone = false;
    auto host = tbhost::PluginInstance::createHost();
    auto* effect = new AskingEffect(tbhost::PluginInstance::callback(), &gone);
    host->adopt(effect->getAeffect());
    host.reset();
    EXPECT_FALSE(gone) << "the host sent effClose to an object it does not own";
    delete effect;
    EXPECT_TRUE(gone);
}

TEST(InProcessHost, AnotherThreadWaitsOnAGuardedLog) {
    HostedEffect<AskingEffect> hosted(nullptr);
    LockedLog log(*hosted.host);
    std::thread reporter([&] {
        std::this_thread::sleep_for(20ms);
        hosted.effect.setParameterAutomated(0, 0.5f);
    });
    const bool seen = log.waitFor(
        [](const tbhost::CallbackLog& log) { return !log.automations.empty(); }, 10s);
    reporter.join();
    EXPECT_TRUE(seen);
    // A condition that never holds gives up at the limit.
    EXPECT_FALSE(log.waitFor(
        [](const tbhost::CallbackLog& log) { return log.automations.size() > 1; }, 50ms));
}

}  // namespace
}  // namespace tbtest

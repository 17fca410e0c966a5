// The bundle's state and presets: a state saved from one instance and
// restored into a fresh one (in memory, and through the Turtle text a host
// session keeps) gives back the program and the values, and the sound of the
// VST 2 library with the same program and values; each preset loaded through
// lilv holds its program's name and values and sounds like that program.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "paired_render.h"

namespace {

using namespace tblv2test;

constexpr float kRate = 44100.0f;
// No length in kPattern exceeds this, so each cycle fits the block size announced to both sides
// and the LV2 side has no reason to split one.
constexpr std::int32_t kMaxBlock = 256;
const std::vector<std::uint32_t> kPattern = {256, 100, 17, 256};

// What the plug-in's own state interface stores, by key.
struct StoredState {
    // Each key maps to its type URID and a copy of the value's bytes.
    std::map<LV2_URID, std::pair<LV2_URID, std::vector<std::uint8_t>>> values;

    // Static because LV2 takes a plain C function pointer. The handle is whatever the caller gave
    // to save, here the address of a StoredState. The flags are not kept.
    static LV2_State_Status store(LV2_State_Handle handle, std::uint32_t key, const void* value,
                                  std::size_t size, std::uint32_t type, std::uint32_t) {
        auto* state = static_cast<StoredState*>(handle);
        const auto* bytes = static_cast<const std::uint8_t*>(value);
        // The bytes are copied because the plug-in's pointer need not outlive this call. A key
        // stored twice keeps the later value.
        state->values[key] = {type, {bytes, bytes + size}};
        return LV2_STATE_SUCCESS;
    }
    static const void* retrieve(LV2_State_Handle handle, std::uint32_t key, std::size_t* size,
                                std::uint32_t* type, std::uint32_t* flags) {
        auto* state = static_cast<StoredState*>(handle);
        auto found = state->values.find(key);
        // A null return is how LV2 reports a key the state does not hold. The size, type and flags
        // are then left unwritten.
        if (found == state->values.end()) {
            return nullptr;
        }
        *size = found->second.second.size();
        *type = found->second.first;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // Points into the map's own storage, so it holds as long as this StoredState lives and the
        // entry is not replaced, which covers the restore call it is handed to.
        return found->second.second.data();
    }
};

// The save and restore functions found here take the plug-in's raw lv2_handle as their first
// argument, not the LilvInstance that wraps it.
const LV2_State_Interface* stateInterface(Lv2TestInstance& instance) {
    return static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance.lilvInstance(), LV2_STATE__interface));
}

// The program and values as a state the plug-in itself would have saved.
StoredState stateOf(UridMap& urids, std::int32_t program, const std::vector<float>& values) {
    StoredState state;
    const auto* programBytes = reinterpret_cast<const std::uint8_t*>(&program);
    // Only the integer's four bytes are stored, with no LV2_Atom header before them, since the
    // state interface passes size and type separately.
    state.values[urids.map(tblv2::kStateProgramUri)] = {
        urids.map(LV2_ATOM__Int), {programBytes, programBytes + sizeof(program)}};
    // An atom vector's body begins with the size and type of its elements, eight bytes in all, and
    // the floats follow directly. Twelve values thus make 8 + 12 * 4 = 56 bytes, and five make 28.
    LV2_Atom_Vector_Body body{sizeof(float), urids.map(LV2_ATOM__Float)};
    std::vector<std::uint8_t> vector(sizeof(body) + values.size() * sizeof(float));
    std::memcpy(vector.data(), &body, sizeof(body));
    std::memcpy(vector.data() + sizeof(body), values.data(), values.size() * sizeof(float));
    state.values[urids.map(tblv2::kStateParametersUri)] = {urids.map(LV2_ATOM__Vector), vector};
    return state;
}

class Lv2StateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(world.plugin(), nullptr) << "the bundle is not found: " << world.folderError();
    }

    // Lilv gathers two things here: the port values, read through getPortValue with the instance
    // as its user data, and whatever the plug-in's own save stores. The four null folders mean
    // that no files are involved. The caller frees the result with lilv_state_free.
    LilvState* saveFrom(Lv2TestInstance& instance) {
        return lilv_state_new_from_instance(world.plugin(), instance.lilvInstance(),
                                            world.urids().mapFeature(), nullptr, nullptr, nullptr,
                                            nullptr, getPortValue, &instance, 0, nullptr);
    }

    // A program with edits: what a user made of program 5.
    std::vector<float> editedValues(VstReference& vst, int program) {
        std::vector<float> values = vst.programValues(program);
        values[0] = 0.25f;
        values[1] = 0.7f;
        // Has more digits than a float can hold, so text that rounds to a few decimals would give
        // back a different float.
        values[10] = 0.123456789f;
        return values;
    }

    // The state's program and values, as the plug-in saves them.
    void expectSaved(Lv2TestInstance& instance, std::int32_t program,
                     const std::vector<float>& values) {
        // Asks the plug-in's save directly, without lilv, so this checks what the instance holds
        // inside and not what its ports show. A failed ASSERT leaves only this helper, hence the
        // ASSERT_NO_FATAL_FAILURE around its calls.
        StoredState saved;
        ASSERT_EQ(stateInterface(instance)->save(instance.lilvInstance()->lv2_handle,
                                                 StoredState::store, &saved, 0, nullptr),
                  LV2_STATE_SUCCESS);
        UridMap& urids = world.urids();
        // If the plug-in saved nothing under this key, operator[] makes an empty entry with type
        // 0, which is no valid URID, so the type check below fails.
        const auto& programEntry = saved.values[urids.map(tblv2::kStateProgramUri)];
        ASSERT_EQ(programEntry.first, urids.map(LV2_ATOM__Int));
        ASSERT_EQ(programEntry.second.size(), sizeof(std::int32_t));
        std::int32_t savedProgram = -1;
        std::memcpy(&savedProgram, programEntry.second.data(), sizeof(savedProgram));
        EXPECT_EQ(savedProgram, program);

        const auto& valuesEntry = saved.values[urids.map(tblv2::kStateParametersUri)];
        ASSERT_EQ(valuesEntry.first, urids.map(LV2_ATOM__Vector));
        // The size must be right before the copy below, which reads that many bytes from the
        // entry.
        ASSERT_EQ(valuesEntry.second.size(),
                  sizeof(LV2_Atom_Vector_Body) + values.size() * sizeof(float));
        std::vector<float> savedValues(values.size());
        std::memcpy(savedValues.data(), valuesEntry.second.data() + sizeof(LV2_Atom_Vector_Body),
                    values.size() * sizeof(float));
        // Compared exactly, with no tolerance: a value that comes back slightly rounded is a
        // failure.
        EXPECT_EQ(savedValues, values);
    }

    // Plays the song on the restored instance and on the VST library set to
    // the same program and values.
    void expectSoundOf(Lv2TestInstance& restored, int program, const std::vector<float>& values) {
        VstReference vst(kRate, kMaxBlock);
        ASSERT_TRUE(vst.valid());
        // The program is chosen first and the values are laid over it, so that edits are not
        // replaced by the program's own values.
        vst.instance().setProgram(program);
        for (std::size_t i = 0; i < values.size(); ++i) {
            vst.instance().setParameter(static_cast<VstInt32>(i), values[i]);
        }
        // The instance is switched on and off here, so callers hand it over inactive.
        restored.activate();
        const std::vector<Cycle> cycles = cyclesOf(testSong(), kPattern);
        EXPECT_TRUE(sameSound(renderLv2(restored, cycles), renderVst(vst, cycles)));
        restored.deactivate();
    }

    Lv2World world;
};

// The program and values reach the first instance through its own state
// interface, as a host session would restore them; lilv then carries them on.
TEST_F(Lv2StateTest, StateRestoredIntoAFreshInstanceKeepsProgramValuesAndSound) {
    VstReference vst(kRate, kMaxBlock);
    ASSERT_TRUE(vst.valid());
    const std::vector<float> values = editedValues(vst, 5);

    Lv2TestInstance first(world, kRate, kMaxBlock);
    ASSERT_TRUE(first.valid());
    StoredState given = stateOf(world.urids(), 5, values);
    ASSERT_EQ(stateInterface(first)->restore(first.lilvInstance()->lv2_handle,
                                             StoredState::retrieve, &given, 0, nullptr),
              LV2_STATE_SUCCESS);
    // The plug-in's restore does not set the host's port values. They are made to match before the
    // first run, and saveFrom later reads port values too.
    std::copy(values.begin(), values.end(), first.controls);
    first.activate();
    first.run(64, {{0, {0x90, 60, 100}}});  // plays a while before it is saved
    ASSERT_NO_FATAL_FAILURE(expectSaved(first, 5, values));

    LilvState* state = saveFrom(first);
    ASSERT_NE(state, nullptr);
    Lv2TestInstance fresh(world, kRate, kMaxBlock);
    ASSERT_TRUE(fresh.valid());
    // Sets the ports through setPortValue and also calls the plug-in's own restore. The two checks
    // below look at each in turn.
    lilv_state_restore(state, fresh.lilvInstance(), setPortValue, &fresh, 0, nullptr);
    lilv_state_free(state);

    EXPECT_EQ(std::vector<float>(fresh.controls, fresh.controls + values.size()), values);
    ASSERT_NO_FATAL_FAILURE(expectSaved(fresh, 5, values));
    expectSoundOf(fresh, 5, values);
}

// A session file keeps the state as Turtle text; read back it must give the
// same floats, not rounded decimals.
TEST_F(Lv2StateTest, StateThroughTurtleTextKeepsEveryBit) {
    VstReference vst(kRate, kMaxBlock);
    ASSERT_TRUE(vst.valid());
    const std::vector<float> values = editedValues(vst, 2);

    Lv2TestInstance first(world, kRate, kMaxBlock);
    ASSERT_TRUE(first.valid());
    StoredState given = stateOf(world.urids(), 2, values);
    // This instance is never activated, so the state is saved just as it was restored, before any
    // audio has run.
    stateInterface(first)->restore(first.lilvInstance()->lv2_handle, StoredState::retrieve,
                                   &given, 0, nullptr);
    std::copy(values.begin(), values.end(), first.controls);

    LilvState* state = saveFrom(first);
    ASSERT_NE(state, nullptr);
    // The URI names the state as the subject of the Turtle text. The text belongs to the caller
    // and goes back through lilv_free.
    char* text = lilv_state_to_string(world.world(), world.urids().mapFeature(),
                                      world.urids().unmapFeature(), state,
                                      "urn:korvane:tonebird:test-session", nullptr);
    lilv_state_free(state);
    ASSERT_NE(text, nullptr);
    // The first state is already freed, so the text is the only source of what is read here.
    LilvState* reread = lilv_state_new_from_string(world.world(), world.urids().mapFeature(), text);
    lilv_free(text);
    ASSERT_NE(reread, nullptr);

    Lv2TestInstance fresh(world, kRate, kMaxBlock);
    ASSERT_TRUE(fresh.valid());
    lilv_state_restore(reread, fresh.lilvInstance(), setPortValue, &fresh, 0, nullptr);
    lilv_state_free(reread);
    EXPECT_EQ(std::vector<float>(fresh.controls, fresh.controls + values.size()), values);
    ASSERT_NO_FATAL_FAILURE(expectSaved(fresh, 2, values));
    expectSoundOf(fresh, 2, values);
}

// A state from elsewhere with the wrong types or sizes changes nothing.
TEST_F(Lv2StateTest, MalformedStateIsIgnored) {
    Lv2TestInstance instance(world, kRate, kMaxBlock);
    ASSERT_TRUE(instance.valid());
    VstReference vst(kRate, kMaxBlock);
    ASSERT_TRUE(vst.valid());
    const std::vector<float> factory = vst.programValues(0);

    UridMap& urids = world.urids();
    StoredState wrong = stateOf(urids, 3, std::vector<float>(5, 0.5f));  // 5 values, not 12
    // The program's bytes keep their proper size of four, so only the type gives this entry away.
    wrong.values[urids.map(tblv2::kStateProgramUri)].first = urids.map(LV2_ATOM__Float);
    stateInterface(instance)->restore(instance.lilvInstance()->lv2_handle, StoredState::retrieve,
                                      &wrong, 0, nullptr);
    // A new instance holds program 0 with that program's values, and must still hold them after
    // the restore. The status restore returns is not checked.
    ASSERT_NO_FATAL_FAILURE(expectSaved(instance, 0, factory));

    // Types and sizes are right this time, but the programs run from 0 to 7. The values equal
    // those already held, so the program number is what this case tests.
    StoredState outOfRange = stateOf(urids, 99, factory);
    stateInterface(instance)->restore(instance.lilvInstance()->lv2_handle, StoredState::retrieve,
                                      &outOfRange, 0, nullptr);
    ASSERT_NO_FATAL_FAILURE(expectSaved(instance, 0, factory));
}

// Adds nothing to its base; it gives the preset test a suite name of its own.
class Lv2PresetTest : public Lv2StateTest {};

TEST_F(Lv2PresetTest, EachPresetIsItsProgram) {
    // Serves only for the programs' names and values. The sound is compared with a new VST
    // instance made in expectSoundOf.
    VstReference names(kRate, kMaxBlock);
    ASSERT_TRUE(names.valid());
    LilvNode* presetClass = world.uri(LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(world.plugin(), presetClass);
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(lilv_nodes_size(presets), 8u);

    std::vector<bool> seen(8, false);
    LILV_FOREACH (nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        // A preset's contents may sit in a file that the bundle merely refers to, so they are
        // loaded before a state is built from them.
        lilv_world_load_resource(world.world(), preset);
        LilvState* state = lilv_state_new_from_world(world.world(), world.urids().mapFeature(),
                                                     preset);
        ASSERT_NE(state, nullptr) << lilv_node_as_uri(preset);
        // The label may be null, and a std::string must not be built from a null pointer. An empty
        // name then has to match a program like any other.
        const std::string name = lilv_state_get_label(state) ? lilv_state_get_label(state) : "";
        int program = -1;
        // Lilv promises no order for the presets, so each is matched to its program by name and
        // not by position.
        for (int k = 0; k < 8; ++k) {
            if (names.instance().programNameIndexed(k) == name) {
                program = k;
            }
        }
        ASSERT_GE(program, 0) << "no program is named " << name;
        // Two presets with the same program's name would fail here, and a program without a preset
        // fails at the final comparison of seen.
        EXPECT_FALSE(seen[program]) << name;
        seen[program] = true;
        SCOPED_TRACE(name);

        // Each preset gets an instance of its own, so nothing left by the one before can make it
        // pass.
        Lv2TestInstance instance(world, kRate, kMaxBlock);
        ASSERT_TRUE(instance.valid());
        lilv_state_restore(state, instance.lilvInstance(), setPortValue, &instance, 0, nullptr);
        lilv_state_free(state);
        const std::vector<float> values = names.programValues(program);
        EXPECT_EQ(std::vector<float>(instance.controls, instance.controls + values.size()),
                  values);
        expectSoundOf(instance, program, values);
    }
    EXPECT_EQ(seen, std::vector<bool>(8, true));
    // The preset nodes in the loop belong to this collection, so it is freed only after the loop
    // is done.
    lilv_nodes_free(presets);
    lilv_node_free(presetClass);
}

}  // namespace

namespace {

// Saving and restoring against what the control ports hold: a host writes
// the ports and saves before any cycle has run, and restores a state without
// writing the ports afterwards.
class Lv2StatePortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(world.plugin(), nullptr) << "the bundle is not found: " << world.folderError();
    }

    StoredState save(Lv2TestInstance& instance) {
        StoredState saved;
        EXPECT_EQ(stateInterface(instance)->save(instance.lilvInstance()->lv2_handle,
                                                 StoredState::store, &saved, 0, nullptr),
                  LV2_STATE_SUCCESS);
        return saved;
    }

    void restore(Lv2TestInstance& instance, StoredState& state) {
        ASSERT_EQ(stateInterface(instance)->restore(instance.lilvInstance()->lv2_handle,
                                                    StoredState::retrieve, &state, 0, nullptr),
                  LV2_STATE_SUCCESS);
    }

    // The twelve values of a saved state (empty if it has none of the right size).
    std::vector<float> valuesOf(StoredState& state) {
        const auto& entry = state.values[world.urids().map(tblv2::kStateParametersUri)];
        if (entry.second.size() != sizeof(LV2_Atom_Vector_Body) + 12 * sizeof(float)) {
            return {};
        }
        std::vector<float> values(12);
        std::memcpy(values.data(), entry.second.data() + sizeof(LV2_Atom_Vector_Body),
                    values.size() * sizeof(float));
        return values;
    }

    std::int32_t programOf(StoredState& state) {
        const auto& entry = state.values[world.urids().map(tblv2::kStateProgramUri)];
        std::int32_t program = -1;
        if (entry.second.size() == sizeof(program)) {
            std::memcpy(&program, entry.second.data(), sizeof(program));
        }
        return program;
    }

    // The song without its parameter changes, so that every value it is
    // played with is the one the instance was left with.
    static std::vector<Cycle> songCycles() {
        Song song = testSong();
        song.changes.clear();
        return cyclesOf(song, kPattern);
    }

    ::testing::AssertionResult soundsLike(Lv2TestInstance& instance, int program,
                                          const std::vector<float>& values) {
        VstReference vst(kRate, kMaxBlock);
        if (!vst.valid()) {
            return ::testing::AssertionFailure() << "the VST 2 library did not load";
        }
        vst.instance().setProgram(program);
        for (std::size_t i = 0; i < values.size(); ++i) {
            vst.instance().setParameter(static_cast<VstInt32>(i), values[i]);
        }
        instance.activate();
        const std::vector<Cycle> cycles = songCycles();
        ::testing::AssertionResult same =
            sameSound(renderLv2(instance, cycles), renderVst(vst, cycles));
        instance.deactivate();
        return same;
    }

    // Program 5 with every value moved off its stored one.
    std::vector<float> editedValues() {
        VstReference vst(kRate, kMaxBlock);
        std::vector<float> values = vst.programValues(5);
        const float edits[12] = {0.75f,  0.02f, 0.4f,  0.8f, 0.3f,  0.2f,
                                 0.125f, 0.6f,  0.35f, 0.7f, 0.15f, 0.9f};
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_NE(values[i], edits[i]) << "parameter " << i << " would not change";
            values[i] = edits[i];
        }
        return values;
    }

    Lv2World world;  // the build's bundle and the vocabularies alone
};

TEST_F(Lv2StatePortsTest, SaveRightAfterPortWritesHoldsThePortValues) {
    const std::vector<float> values = editedValues();
    Lv2TestInstance instance(world, kRate, kMaxBlock);
    ASSERT_TRUE(instance.valid());
    instance.activate();
    instance.run(64);  // the defaults applied: program 0's values
    for (std::int32_t program : {0, 5}) {
        SCOPED_TRACE(testing::Message() << "program " << program);
        if (program != 0) {
            VstReference vst(kRate, kMaxBlock);
            StoredState chosen = stateOf(world.urids(), program, vst.programValues(program));
            restore(instance, chosen);
            instance.run(64);
        }
        std::copy(values.begin(), values.end(), instance.controls);
        StoredState saved = save(instance);  // no cycle between the writes and the save
        EXPECT_EQ(valuesOf(saved), values);
        EXPECT_EQ(programOf(saved), program);
    }
    instance.deactivate();
}

TEST_F(Lv2StatePortsTest, RestoreWithoutPortWritesGivesTheSavedSound) {
    const std::vector<float> values = editedValues();
    Lv2TestInstance first(world, kRate, kMaxBlock);
    ASSERT_TRUE(first.valid());
    {
        VstReference vst(kRate, kMaxBlock);
        StoredState program5 = stateOf(world.urids(), 5, vst.programValues(5));
        restore(first, program5);
    }
    first.activate();
    std::copy(values.begin(), values.end(), first.controls);
    first.run(64);
    StoredState saved = save(first);
    first.deactivate();

    // A fresh instance whose ports keep their defaults: the restore alone
    // decides what it plays.
    Lv2TestInstance fresh(world, kRate, kMaxBlock);
    ASSERT_TRUE(fresh.valid());
    restore(fresh, saved);
    EXPECT_TRUE(soundsLike(fresh, 5, values));
}

TEST_F(Lv2StatePortsTest, PortWrittenAfterTheRestoreChangesTheRestoredSound) {
    const std::vector<float> values = editedValues();
    Lv2TestInstance first(world, kRate, kMaxBlock);
    ASSERT_TRUE(first.valid());
    std::copy(values.begin(), values.end(), first.controls);
    StoredState saved = save(first);

    Lv2TestInstance fresh(world, kRate, kMaxBlock);
    ASSERT_TRUE(fresh.valid());
    restore(fresh, saved);
    // The host then moves two controls; the others keep the restored values.
    std::vector<float> expected = values;
    expected[3] = fresh.controls[3] = 0.55f;
    expected[11] = fresh.controls[11] = 0.05f;
    EXPECT_TRUE(soundsLike(fresh, 0, expected));
}

}  // namespace

// What hosts show of the bundle's control ports besides name and range, read
// through lilv from the tests' private world: the octave's five switch
// values with their names, and the units of the envelopes' times and levels.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lv2_test_host.h"

namespace {

using namespace tblv2test;

constexpr const char* kUnits = "http://lv2plug.in/ns/extensions/units#";
constexpr const char* kRdfsComment = "http://www.w3.org/2000/01/rdf-schema#comment";

class Lv2PortDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(world.plugin(), nullptr) << "the bundle is not found: " << world.folderError();
    }

    const LilvPort* port(const char* symbol) {
        LilvNode* node = lilv_new_string(world.world(), symbol);
        const LilvPort* found = lilv_plugin_get_port_by_symbol(world.plugin(), node);
        lilv_node_free(node);
        return found;
    }

    // The port's value of a property, as text (a URI, a string or a number);
    // "" when it has none.
    std::string property(const LilvPort* p, const std::string& uri) {
        LilvNode* predicate = world.uri(uri.c_str());
        LilvNodes* values = lilv_port_get_value(world.plugin(), p, predicate);
        lilv_node_free(predicate);
        std::string text;
        if (values != nullptr && lilv_nodes_size(values) == 1) {
            const LilvNode* value = lilv_nodes_get_first(values);
            if (!lilv_node_is_blank(value)) {
                text = lilv_node_as_string(value);
            }
        }
        lilv_nodes_free(values);
        return text;
    }

    // The one object of (subject, predicate) in the world, or null.
    LilvNode* object(const LilvNode* subject, const std::string& predicateUri) {
        LilvNode* predicate = world.uri(predicateUri.c_str());
        LilvNode* found = lilv_world_get(world.world(), subject, predicate, nullptr);
        lilv_node_free(predicate);
        return found;
    }

    Lv2World world;  // the build's bundle and the vocabularies alone
};

TEST_F(Lv2PortDisplayTest, OctaveNamesTheFiveSwitchValues) {
    const LilvPort* octave = port("octave");
    ASSERT_NE(octave, nullptr);
    LilvScalePoints* points = lilv_port_get_scale_points(world.plugin(), octave);
    ASSERT_NE(points, nullptr) << "no scale points";
    std::map<float, std::string> named;
    LILV_FOREACH(scale_points, i, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, i);
        named[lilv_node_as_float(lilv_scale_point_get_value(point))] =
            lilv_node_as_string(lilv_scale_point_get_label(point));
    }
    lilv_scale_points_free(points);
    // The values the editor's switches write, from the bottom one up.
    const std::map<float, std::string> expected = {
        {0.0f, "-2"}, {0.25f, "-1"}, {0.5f, "0"}, {0.75f, "+1"}, {1.0f, "+2"}};
    EXPECT_EQ(named, expected);
    // Still the plain range: a factory program's 0.725 stays a value of it.
    LilvNode* enumeration = world.uri(LV2_CORE__enumeration);
    EXPECT_FALSE(lilv_port_has_property(world.plugin(), octave, enumeration));
    lilv_node_free(enumeration);
}

TEST_F(Lv2PortDisplayTest, EnvelopeStagesAndLevelsAreCoefficients) {
    const std::string coefficient = std::string(kUnits) + "coef";
    for (const char* symbol :
         {"aenv_a", "aenv_d", "aenv_s", "aenv_r", "penv_a", "penv_d", "penv_s", "penv_r"}) {
        SCOPED_TRACE(symbol);
        const LilvPort* p = port(symbol);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(property(p, std::string(kUnits) + "unit"), coefficient);
        EXPECT_NE(property(p, kRdfsComment), "");
    }
}

// A length's unit is five seconds: a host converting to seconds shows the
// length itself, 5 s at 1.
TEST_F(Lv2PortDisplayTest, EnvelopeLengthsAreInFiveSeconds) {
    for (const char* symbol : {"aenv_len", "penv_len"}) {
        SCOPED_TRACE(symbol);
        const LilvPort* p = port(symbol);
        ASSERT_NE(p, nullptr);
        LilvNode* unitPredicate = world.uri((std::string(kUnits) + "unit").c_str());
        LilvNodes* units = lilv_port_get_value(world.plugin(), p, unitPredicate);
        lilv_node_free(unitPredicate);
        ASSERT_NE(units, nullptr);
        ASSERT_EQ(lilv_nodes_size(units), 1u);
        const LilvNode* unit = lilv_nodes_get_first(units);

        LilvNode* render = object(unit, std::string(kUnits) + "render");
        ASSERT_NE(render, nullptr);
        EXPECT_NE(std::string(lilv_node_as_string(render)).find("%"), std::string::npos);
        LilvNode* conversion = object(unit, std::string(kUnits) + "conversion");
        ASSERT_NE(conversion, nullptr);
        LilvNode* to = object(conversion, std::string(kUnits) + "to");
        LilvNode* factor = object(conversion, std::string(kUnits) + "factor");
        ASSERT_NE(to, nullptr);
        ASSERT_NE(factor, nullptr);
        EXPECT_EQ(std::string(lilv_node_as_uri(to)), std::string(kUnits) + "s");
        EXPECT_EQ(lilv_node_as_float(factor), 5.0f);
        for (LilvNode* node : {render, conversion, to, factor}) {
            lilv_node_free(node);
        }
        lilv_nodes_free(units);
    }
}

// The other ports say what they do too; the octave and the depth carry no unit.
TEST_F(Lv2PortDisplayTest, EveryControlPortHasADescription) {
    for (std::uint32_t i = 0; i < tblv2::kParameterCount; ++i) {
        const LilvPort* p = lilv_plugin_get_port_by_index(world.plugin(), i);
        ASSERT_NE(p, nullptr);
        SCOPED_TRACE(lilv_node_as_string(lilv_port_get_symbol(world.plugin(), p)));
        EXPECT_NE(property(p, kRdfsComment), "");
    }
    EXPECT_EQ(property(port("octave"), std::string(kUnits) + "unit"), "");
    EXPECT_EQ(property(port("penv_dep"), std::string(kUnits) + "unit"), "");
}

}  // namespace

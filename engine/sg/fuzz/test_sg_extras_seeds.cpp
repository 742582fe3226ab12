// fuzz_sg_extras' seeds for materials: an FX material whose technique instance has two passes
// and one material entry, a diffuse material under a material node, techniques chosen past
// the list, and effect parameters of every type. Each stored seed (.kqb and .kqz) reads to what
// is made here (KQ_WRITE_SG_EXTRAS_SEEDS=1 writes them afresh); every seed of the harness, the
// other owners' too, reads and runs through the harness's work without a crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/sg/material/kqSgCast.h"
#include "engine/sg/fuzz/support_sg_extras_fuzz.h"
#include "engine/sg/tests/support/support_seed_files.h"
#include "engine/sg/tests/support/support_sg_classes.h"

using namespace Vyx;
using namespace Vyx::Sg;
namespace fs = std::filesystem;

namespace
{

// The build runs tests from its root; sources name themselves relative to it.
const fs::path kSeeds = fs::path(__FILE__).parent_path() / "tests" / "corpus" / "fuzz_sg_extras";

// The helpers build the pieces and cases() puts them together. Where a helper or a case stores an
// object in a plain pointer field it calls addRef() on it by hand, while objects put in lists are
// simply appended; keep that pairing when adding a case.
class SgExtrasSeeds : public Test::SceneObjectsTest
{
protected:
    // The passes differ so that one can be told from another: with two passes, pass 0 has blending
    // off and its sampler on unit 0, pass 1 has blending on and its sampler on unit 1. With zero
    // passes the technique "main" is still there, but its pass list is empty.
    kqEffect* effect(int32_t passes)
    {
        auto* e = make<kqEffect>();
        auto* t = make<kqTechnique>();
        t->setName("main");
        for (int32_t i = 0; i < passes; ++i)
        {
            auto* p = make<kqTechniquePass>();
            auto* blend = make<Attrs::kqBlendStateAttr>();
            blend->_enabled = i == 1;
            p->_attrs->append(blend);
            auto* s = make<kqTechniquePassSampler>();
            s->setName("diffuseSampler");
            s->_unitID = i;
            p->_samplerList->append(s);
            t->_passList->append(p);
        }
        e->_techniqueList->append(t);
        return e;
    }
    // The index is stored as given, with no check against the effect's technique list, and
    // materialEntries is not tied to the pass count. Cases rely on both to make mismatched
    // instances.
    kqTechniqueInstance* instance(kqEffect* e, int32_t index, int32_t materialEntries)
    {
        auto* ti = make<kqTechniqueInstance>();
        ti->_effect = e;
        // The instance holds the effect through a plain pointer, so it takes its own reference;
        // several instances may share one effect this way.
        e->addRef();
        ti->_techniqueIndex = index;
        for (int32_t i = 0; i < materialEntries; ++i)
        {
            auto* list = make<Attrs::kqAttrList>();
            list->append(make<Attrs::kqAlphaStateAttr>());
            ti->_materialPass->append(list);
        }
        return ti;
    }
    kqAttrSet* layer(kqNode* child)
    {
        auto* s = make<kqAttrSet>();
        s->_trigger = true;
        s->appendChild(child);
        return s;
    }

    using Build = std::function<std::vector<Core::kqObject*>()>;
    // Each name is also the stem of the seed's file name, and the second test opens three of them
    // by that name, so a rename has to reach the files and that test too. The builders are only
    // stored here; objects are made when a builder is called.
    std::vector<std::pair<std::string, Build>> cases()
    {
        return {
            {"fx_material_two_passes",
             [this]() -> std::vector<Core::kqObject*>
             {
                 auto* m = make<kqFxMaterial>();
                 m->_fxFilename = "glow.fx";
                 kqEffect* e = effect(2);
                 // The material's own technique instance and the one placed in the scene below
                 // share this effect, and each holds a reference to it.
                 m->_techniqueInstance->_effect = e;
                 e->addRef();
                 m->_techniqueInstance->_techniqueIndex = 0;
                 kqTechniqueInstance* ti = instance(e, 0, 1); // one material entry for two passes
                 ti->appendChild(make<kqGeometry>());
                 return {layer(ti), m};
             }},
            {"diffuse_material_node",
             [this]() -> std::vector<Core::kqObject*>
             {
                 auto* m = make<kqDiffuseMaterial>();
                 m->_primaryTexture = "textures/none";
                 // The geometry hangs under the material node so that the node has something to
                 // draw; the second test checks that running this scene clears the material's
                 // _dirty.
                 auto* node = make<kqFxMaterialNode>();
                 node->appendChild(make<kqGeometry>());
                 return {layer(node), m};
             }},
            {"technique_past_the_list",
             [this]() -> std::vector<Core::kqObject*>
             {
                 kqEffect* e = effect(1);
                 auto* g = make<kqGroup>();
                 // The effect has one technique, so -1, 1 and 5 all miss the list and only 0 finds
                 // it. That last instance gets three material entries for a single pass, the
                 // opposite mismatch to the two pass case.
                 for (int32_t index : {-1, 1, 5, 0})
                     g->appendChild(instance(e, index, index == 0 ? 3 : 0));
                 return {layer(g)};
             }},
            {"effect_parameters_every_type",
             [this]() -> std::vector<Core::kqObject*>
             {
                 kqEffect* e = effect(1);
                 // The numbers are cast to the enum unchecked, so a value reaches the file whether
                 // or not it names a type. All the parameters share the same two names, and only
                 // the one of type 1 is marked as an engine parameter.
                 for (int32_t type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 65536, 12})
                 {
                     auto* p = make<kqEffectParameter>();
                     p->_shaderName = "_dirty";
                     p->_engineName = "gDirty";
                     p->_type = PARAMETER_TYPE(type);
                     p->_isEngine = type == 1;
                     e->_parameterList->append(p);
                 }
                 auto* define = make<kqParameterDefine>();
                 // Parameters were appended in loop order, so entry 3 is the one of type 3. The
                 // define points at that same object rather than at a copy.
                 define->_parameter = (*e->_parameterList)[3];
                 define->_parameter->addRef();
                 auto* m = make<kqFxMaterial>();
                 m->_techniqueInstance->_effect = e;
                 e->addRef();
                 // Neither the material nor the effect leads to the define here, so it has to be
                 // returned in its own right.
                 return {m, define, e};
             }},
            {"material_samplers_defines_and_fields",
             [this]() -> std::vector<Core::kqObject*>
             {
                 // Texture names from the file, one that would leave the folder; samplers whose
                 // names lead to string fields; defines and parameters naming fields of every
                 // kind the material has (bool, string, property, references).
                 kqEffect* e = effect(0);
                 // effect(0) leaves the technique without passes, so the pass built by hand below
                 // becomes its only one; the second test asserts a pass count of 1.
                 kqTechnique* t = (*e->_techniqueList)[0];
                 auto* pass = make<kqTechniquePass>();
                 auto* vb = make<Attrs::kqVertexShaderBindAttr>();
                 auto* pb = make<Attrs::kqPixelShaderBindAttr>();
                 auto* vs = make<Attrs::kqVertexShaderAttr>();
                 auto* ps = make<Attrs::kqPixelShaderAttr>();
                 // The order matters: the second test looks the defines up by position, expecting
                 // entry 0 to turn into "1", entry 2 into "0" and entry 3 to stay "$_missing".
                 // Each define object is put in both shaders' lists, so the two share it.
                 for (const char* value : {"$_dirty", "$_fxFilename", "$_alphaTestState", "$_missing", "plain"})
                 {
                     auto* d = make<Gfx::kqGfxShaderDefine>();
                     d->_value = value;
                     vs->_defineList->append(d);
                     ps->_defineList->append(d);
                 }
                 vb->_vertexShader = vs;
                 vs->addRef();
                 pb->_pixelShader = ps;
                 ps->addRef();
                 pass->_attrs->append(vb);
                 pass->_attrs->append(pb);
                 for (const char* sampler : {"_primarySampler", "_fxFilename", "noSampler"})
                 {
                     auto* s = make<kqTechniquePassSampler>();
                     s->setName(sampler);
                     // The count is read before the append, which numbers the units 0, 1, 2 in
                     // list order.
                     s->_unitID = int32_t(pass->_samplerList->getCount());
                     pass->_samplerList->append(s);
                 }
                 t->_passList->append(pass);
                 // One sampler and one vertex component are enough to show that both lists survive
                 // the file; the second test expects a count of 1 for each.
                 auto* es = make<kqEffectSampler>();
                 es->_samplerName = "_primarySampler";
                 es->_type = SAMPLER_TYPE_2D;
                 e->_samplerList->append(es);
                 auto* component = make<kqVertexComponentDefinition>();
                 component->_type = VERTEX_COMPONENT_TEXCOORD;
                 component->_index = 1;
                 e->_vertexComponentDefinitionList->append(component);
                 // Several types do not suit the field they name: _fxFilename, which is given a
                 // path below, is declared a float, and _techniqueInstance, an object, an integer
                 // array.
                 const std::pair<const char*, int32_t> parameters[] = {
                     {"_dirty", PARAMETER_TYPE_BOOL},
                     {"_fxFilename", PARAMETER_TYPE_FLOAT},
                     {"_depthBias", PARAMETER_TYPE_FLOAT},
                     {"_primaryTexture", PARAMETER_TYPE_VECTOR},
                     {"_techniqueInstance", PARAMETER_TYPE_INTEGER_ARRAY},
                     {"_renderState", PARAMETER_TYPE_MATRIX_ARRAY},
                 };
                 for (const auto& [name, type] : parameters)
                 {
                     auto* p = make<kqEffectParameter>();
                     p->_shaderName = name;
                     p->_engineName = "gField";
                     p->_type = PARAMETER_TYPE(type);
                     e->_parameterList->append(p);
                 }
                 auto* define = make<kqParameterDefine>();
                 define->_parameter = (*e->_parameterList)[0];
                 define->_parameter->addRef();
                 define->_defines = make<Gfx::kqGfxShaderDefineList>();
                 define->_defines->addRef();
                 // This is the "$_dirty" define again, now held by a third list beside those of
                 // the two shaders.
                 define->_defines->append((*vs->_defineList)[0]);
                 std::vector<Core::kqObject*> out{e, define};
                 // Each texture name makes one material, and the second test counts four of them.
                 // All four use the same effect, hence an addRef() per turn.
                 for (const char* texture : {"../outside/primary", "textures/none", "/etc/primary", "c:x"})
                 {
                     auto* m = make<kqDiffuseMaterial>();
                     m->_primaryTexture = texture;
                     m->_fxFilename = texture;
                     m->_techniqueInstance->_effect = e;
                     e->addRef();
                     m->_techniqueInstance->_techniqueIndex = 0;
                     out.push_back(m);
                 }
                 // Two material entries for the effect's single pass.
                 kqTechniqueInstance* ti = instance(e, 0, 2);
                 ti->appendChild(make<kqGeometry>());
                 // The effect and the define went in first, so the scene is inserted at the front,
                 // where the other cases with a scene have it.
                 out.insert(out.begin(), layer(ti));
                 return out;
             }},
            {"occluders_from_the_file",
             [this]() -> std::vector<Core::kqObject*>
             {
                 // More occluders than the depth sort takes, some with corners no plane can be
                 // made of (equal, NaN, infinite).
                 auto* list = make<kqOccluderList>();
                 const float nan = std::numeric_limits<float>::quiet_NaN();
                 const float inf = std::numeric_limits<float>::infinity();
                 // The second test expects exactly this many occluders after loading, so the two
                 // numbers change together. The remainders spread x over -3 to 3 and z over -5 to
                 // -9, and places repeat after 35 occluders.
                 for (int32_t i = 0; i < 1030; ++i)
                 {
                     auto* o = make<kqOccluder>();
                     const float x = float(i % 7) - 3.0f, z = -5.0f - float(i % 5);
                     o->_corners[0] = {x - 1, -1, z, 1};
                     o->_corners[1] = {x + 1, -1, z, 1};
                     o->_corners[2] = {x + 1, 1, z, 1};
                     o->_corners[3] = {x - 1, 1, z, 1};
                     // The three kinds of bad corner start at occluders 1, 2 and 3 and recur at
                     // different steps (98, 103 and 106 come next), so each is first met alone
                     // among sound neighbours.
                     if (i % 97 == 1)
                         o->_corners[2] = o->_corners[1];
                     if (i % 101 == 2)
                         o->_corners[0].x = nan;
                     if (i % 103 == 3)
                         o->_corners[3].z = -inf;
                     list->append(o);
                 }
                 auto* g = make<kqGroup>();
                 g->appendChild(make<kqGeometry>());
                 return {layer(g), list};
             }},
        };
    }

};

// Changing a builder changes what its stored files must hold, so the seeds have to be written
// afresh along with it.
TEST_F(SgExtrasSeeds, TheStoredMaterialSeedsHoldWhatIsMadeHere)
{
    for (auto& [name, build] : cases())
    {
        TestSeeds::checkSgExtrasSeeds(kSeeds, name, build());
    }
}

// One traversal serves all the seeds, so whatever a scene leaves in it is met by the next. The
// blocks after the loop load chosen seeds again and check what became of their contents.
TEST_F(SgExtrasSeeds, EverySeedReadsAndRunsThroughTheHarnessesWork)
{
    ASSERT_TRUE(fs::is_directory(kSeeds)) << kSeeds;
    kqCommonTraversal* traversal = kqCommonTraversal::instantiateFromPool(nullptr);
    ASSERT_NE(traversal, nullptr);
    int32_t seeds = 0;
    // The order of a directory iterator is unspecified, so nothing here may depend on which seed
    // comes first.
    for (const auto& entry : fs::directory_iterator(kSeeds))
    {
        const std::vector<uint8_t> bytes = TestSeeds::stored(entry.path());
        Core::kqObjectDirectory* d = TestScenes::readSgExtras(bytes.data(), bytes.size());
        ASSERT_NE(d, nullptr) << entry.path() << " reads";
        EXPECT_GT(d->getObjectCount(), 0) << entry.path();
        TestScenes::exerciseSgExtras(d, traversal);
        TestScenes::releaseScene(d);
        ++seeds;
    }
    // Without a lower bound an emptied folder would pass the loop unnoticed; an exact count would
    // fail whenever an owner adds a seed.
    EXPECT_GE(seeds, 8);
    {
        // The sampler seed reaches the defines and the parameters it names after a file trip.
        const std::vector<uint8_t> bytes = TestSeeds::stored(kSeeds / "material_samplers_defines_and_fields.kqb");
        Core::kqObjectDirectory* d = TestScenes::readSgExtras(bytes.data(), bytes.size());
        ASSERT_NE(d, nullptr);
        TestScenes::exerciseSgExtras(d, traversal);
        int32_t materials = 0;
        for (Core::kqObject* o : *d)
            if (auto* m = o ? kqAs<kqDiffuseMaterial>(o) : nullptr)
            {
                ++materials;
                kqTechnique* t = m->_techniqueInstance->getTechnique();
                // Checked first because the next line takes pass 0 without looking.
                ASSERT_TRUE(t && t->getPassCount() == 1);
                auto* vb = kqFxMaterial::findVertexShaderBind((*t->_passList)[0]);
                ASSERT_TRUE(vb && vb->_vertexShader);
                auto* vs = static_cast<Attrs::kqVertexShaderAttr*>(vb->_vertexShader);
                ASSERT_EQ(vs->_defineList->getCount(), 5);
                // A define starting with "$" takes the value of the material field it names, so
                // "$_dirty" reads "1"; a name that matches no field is left as written.
                EXPECT_STREQ((*vs->_defineList)[0]->_value.c_str(), "1") << "_dirty";
                EXPECT_STREQ((*vs->_defineList)[2]->_value.c_str(), "0") << "a bool property";
                EXPECT_STREQ((*vs->_defineList)[3]->_value.c_str(), "$_missing");
                EXPECT_EQ(m->_techniqueInstance->_effect->_samplerList->getCount(), 1);
                EXPECT_EQ(m->_techniqueInstance->_effect->_vertexComponentDefinitionList->getCount(), 1);
            }
        // One for each texture name in the builder.
        EXPECT_EQ(materials, 4);
        TestScenes::releaseScene(d);
    }
    {
        // The occluder seed keeps its whole list for the harness to build over.
        const std::vector<uint8_t> bytes = TestSeeds::stored(kSeeds / "occluders_from_the_file.kqb");
        Core::kqObjectDirectory* d = TestScenes::readSgExtras(bytes.data(), bytes.size());
        ASSERT_NE(d, nullptr);
        int32_t occluders = 0;
        for (Core::kqObject* o : *d)
            if (o && o->isOfType(kqOccluderList::getClassMetaSafe()))
                occluders += static_cast<kqOccluderList*>(o)->getCount();
        EXPECT_EQ(occluders, 1030);
        TestScenes::releaseScene(d);
    }
    {
        // The material node's function runs with the file's material: it refreshes it.
        const std::vector<uint8_t> bytes = TestSeeds::stored(kSeeds / "diffuse_material_node.kqb");
        Core::kqObjectDirectory* d = TestScenes::readSgExtras(bytes.data(), bytes.size());
        ASSERT_NE(d, nullptr);
        kqDiffuseMaterial* material = nullptr;
        for (Core::kqObject* o : *d)
            if (o && kqAs<kqDiffuseMaterial>(o))
                material = kqAs<kqDiffuseMaterial>(o);
        ASSERT_NE(material, nullptr);
        // Checked before the run as well, since otherwise a material that was loaded already clean
        // would satisfy the check that follows it.
        EXPECT_TRUE(material->_dirty);
        TestScenes::exerciseSgExtras(d, traversal);
        EXPECT_FALSE(material->_dirty) << "drawn under its material node";
        // The material pointer is borrowed from the directory, so it is read for the last time
        // before this release.
        TestScenes::releaseScene(d);
    }
    // A cut file is refused, not half read.
    const std::vector<uint8_t> whole = TestSeeds::stored(kSeeds / "fx_material_two_passes.kqb");
    // Makes sure that half the file is still a real piece of at least 8 bytes and not an empty
    // input.
    ASSERT_GT(whole.size(), 16u);
    EXPECT_EQ(TestScenes::readSgExtras(whole.data(), whole.size() / 2), nullptr);
    traversal->endFrame();
    traversal->endFrame();
    traversal->release();
}

} // namespace

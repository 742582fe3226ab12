// Materials: the render-state properties kept in the attribute list, the FX material's
// parameter, sampler and define binding, and the texture paths it tries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/attrs/shader/kqShaderParameters.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include "engine/sg/material/kqMaterial.h"
#include "engine/sg/material/kqSgCast.h"
#include "engine/sg/material/tests/support_material_folder.h"
#include "engine/sg/tests/support/support_no_block_left.h"
#include "engine/sg/nodes/tests/support_sg_test.h"

using namespace Vyx;
using namespace Vyx::Sg;
using namespace Vyx::Attrs;

namespace Vyx::Sg::Test
{
// A game-style material: fields the effect binds by name.
class kqGlowMaterial : public kqFxMaterial
{
    // Parameters, samplers and defines find these members by the text of their registered names,
    // so renaming one breaks the tests that pass "_glowScale", "glowSampler" or "$_useGlow". The
    // handled count shows how many parameters the override below took for itself.
    KQ_DECLARE_CLASS(kqGlowMaterial, kqFxMaterial)
public:
    float _glowScale;
    bool _useGlow;
    Math::kqVec4f _tint;
    Core::kqStringRef glowTexture; // what glowSampler binds
    // A new material already has this list; it is the one reference here whose elements fit a list
    // parameter, namely the float array.
    Core::kqFloatList* _weights;
    int32_t handled;
    // Claims only the parameter whose shader name is "mine". The failure result leaves all others
    // to the field lookup, which is how _glowScale still binds. Null is tested before the
    // comparison because a std::string cannot be built from a null pointer.
    Core::kqResult handleParameter(kqEffectParameter* p, kqAttrList*) override
    {
        const bool mine = p && p->_shaderName.c_str() && std::string(p->_shaderName.c_str()) == "mine";
        handled += mine ? 1 : 0;
        return mine ? Core::kSuccess : Core::kFailure;
    }
};
KQ_IMPLEMENT_CLASS(kqGlowMaterial)
KQ_FIELDS(kqGlowMaterial)
{
    // Neither 2.5 nor true is what zeroed memory would give, so finding them in a bound constant
    // proves that the default was applied and the field was read.
    KQ_FIELD(_glowScale).setDefault(2.5f);
    KQ_FIELD(_useGlow).setDefault(true);
    KQ_FIELD(_tint);
    KQ_FIELD(glowTexture);
    KQ_OWNED(_weights);
    // Marked as not persistent because it is a test's counter and no part of the material's data.
    KQ_FIELD(handled).persistent(false);
}
} // namespace Vyx::Sg::Test

namespace
{
using Vyx::Sg::Test::kqGlowMaterial;

// For tests that need no host: files; those that read and write material files use MaterialFiles,
// which has a folder of its own.
class Materials : public Vyx::Sg::Test::NoBlockLeft<Vyx::Sg::Test::RegisteredSgTest>
{
};

int32_t count(const kqCustomMaterial* m)
{
    // The -1 keeps a missing list apart from an empty one, so each check for 0 also proves that
    // the list exists.
    return m->_renderState ? m->_renderState->getCount() : -1;
}

// Through the reflected property, as files and tools reach it.
template <class V>
void setProperty(kqCustomMaterial* m, const char* name, V value)
{
    // The cast is unchecked, so the name must be that of a property and not of a plain field. V
    // must match what the callback reads through the pointer: these tests use uint8_t for the
    // on/off states, int32_t for the enumerations and float for the bias.
    auto* field = static_cast<Core::kqPropertyFieldMetaField*>(m->getMeta()->getField(name));
    // A failure returns from this helper only; the calling test goes on.
    ASSERT_NE(field, nullptr) << name;
    field->_setCallbackFunction(m, &value);
}
template <class V>
V getProperty(kqCustomMaterial* m, const char* name)
{
    V value{};
    auto* field = static_cast<Core::kqPropertyFieldMetaField*>(m->getMeta()->getField(name));
    // The fatal ASSERT form needs a function returning void, so this one records the failure and
    // then gives a zero value.
    EXPECT_NE(field, nullptr) << name;
    if (field)
        field->_getCallbackFunction(m, &value);
    return value;
}

TEST_F(Materials, NewMaterialsShowTheDefaultsWithAnEmptyList)
{
    kqFxMaterial* fx = kqFxMaterial::instantiateFromPool(nullptr);
    kqDiffuseMaterial* diffuse = kqDiffuseMaterial::instantiateFromPool(nullptr);
    ASSERT_TRUE(fx && diffuse);
    EXPECT_STREQ(diffuse->_fxFilename.c_str(), "diffuse.fx");
    // An unset string may give a null pointer, which must be ruled out before a std::string is
    // built from it.
    EXPECT_TRUE(!fx->_fxFilename.c_str() || std::string(fx->_fxFilename.c_str()).empty());
    EXPECT_NE(fx->_techniqueInstance, nullptr);
    // The values checked below come from the getters while the list is empty: a default is
    // answered without an attribute that stores it.
    EXPECT_EQ(count(fx), 0);
    EXPECT_EQ(fx->getAlphaFunction(), Gfx::KQ_GFX_COMPARE_GEQUAL);
    // The property gives the same function as a plain number. 6 is the value of
    // KQ_GFX_COMPARE_GEQUAL, which is also why the define tests expect the text "6" for this
    // property.
    EXPECT_EQ(getProperty<int32_t>(fx, "_alphaFunction"), 6);
    EXPECT_EQ(getProperty<uint8_t>(fx, "_depthTestState"), 1);
    EXPECT_EQ(getProperty<uint8_t>(fx, "_depthWriteState"), 1);
    EXPECT_EQ(fx->getBlendingDestination(), Gfx::KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
    EXPECT_TRUE(kqCustomMaterial::getClassMetaSafe()->isAbstract());
    fx->release();
    diffuse->release();
}

TEST_F(Materials, PropertiesAtTheirDefaultsLeaveNoAttribute)
{
    kqFxMaterial* m = kqFxMaterial::instantiateFromPool(nullptr);
    ASSERT_NE(m, nullptr);
    // Cleared by hand, so that the mark found after the next call can only come from the setter.
    m->_dirty = false;
    setProperty<int32_t>(m, "_blendingSource", Gfx::KQ_GFX_BLENDING_FUNCTION_ONE);
    EXPECT_EQ(count(m), 1);
    EXPECT_TRUE(m->_dirty);
    setProperty<int32_t>(m, "_blendingSource", Gfx::KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA);
    EXPECT_EQ(count(m), 0) << "back at both defaults";
    // A source at its default with another destination keeps the attribute.
    m->setBlendingDestination(Gfx::KQ_GFX_BLENDING_FUNCTION_SOURCE_COLOR);
    m->setBlendingSource(Gfx::KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA);
    EXPECT_EQ(count(m), 1);
    // One attribute holds both source and destination, so it goes only when the second of them is
    // back at its default.
    m->setBlendingDestination(Gfx::KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
    EXPECT_EQ(count(m), 0);

    m->setAlphaFunction(Gfx::KQ_GFX_COMPARE_LESS);
    EXPECT_EQ(count(m), 1);
    m->setAlphaFunction(Gfx::KQ_GFX_COMPARE_GEQUAL);
    EXPECT_EQ(count(m), 0);
    EXPECT_EQ(m->getAlphaFunction(), Gfx::KQ_GFX_COMPARE_GEQUAL);

    // One cull-face attribute for both properties.
    setProperty<uint8_t>(m, "_cullFaceState", 1);
    setProperty<int32_t>(m, "_cullFaceMode", Gfx::KQ_GFX_CULL_FACE_MODE_FRONT);
    EXPECT_EQ(count(m), 1);
    // Switching the state off must not lose the FRONT mode kept in the same attribute, so the
    // attribute stays until the mode is BACK again.
    m->setCullFaceState(false);
    EXPECT_EQ(count(m), 1) << "the mode still differs";
    EXPECT_EQ(m->getCullFaceMode(), Gfx::KQ_GFX_CULL_FACE_MODE_FRONT);
    m->setCullFaceMode(Gfx::KQ_GFX_CULL_FACE_MODE_BACK);
    EXPECT_EQ(count(m), 0);

    // A bias very close to 0 counts as the default. 1e-7 leaves no attribute and 1e-6 makes one,
    // so the tolerance lies between these two values; moving it past either fails here.
    m->setDepthBias(1e-7f);
    EXPECT_EQ(count(m), 0);
    m->setDepthBias(1e-6f);
    EXPECT_EQ(count(m), 1);
    setProperty<float>(m, "_depthBias", 0.5f);
    EXPECT_EQ(getProperty<float>(m, "_depthBias"), 0.5f);
    m->setDepthBias(0.0f);
    EXPECT_EQ(count(m), 0);

    m->setDepthWriteState(false);
    m->setDepthTestState(false);
    m->setAlphaTestState(true);
    m->setBlendingState(true);
    // Depth write, depth test, alpha test and blending each differ from their default and each
    // have an attribute of their own, unlike the cull-face pair above.
    EXPECT_EQ(count(m), 4);
    EXPECT_FALSE(m->getDepthWriteState());
    EXPECT_TRUE(m->getBlendingState());
    m->setDepthWriteState(true);
    m->setDepthTestState(true);
    m->setAlphaTestState(false);
    // 2 is binary 10, so its lowest bit is 0 and it switches blending off. Were every non-zero
    // value taken as on, the blend attribute would stay and the count below would be 1.
    setProperty<uint8_t>(m, "_blendingState", 2); // only the lowest bit counts
    EXPECT_EQ(count(m), 0);
    m->release();
}

TEST_F(Materials, ParametersBindFromTheMaterialsFields)
{
    kqGlowMaterial* m = kqGlowMaterial::instantiateFromPool(nullptr);
    kqEffect* effect = kqEffect::instantiateFromPool(nullptr);
    ASSERT_TRUE(m && effect);
    m->_tint = Math::kqVec4f{0.25f, 0.5f, 0.75f, 1.0f};
    struct Row
    {
        const char* shaderName;
        int32_t type;
        bool isEngine;
    };
    // Five of the ten rows bind, in row order: _glowScale, _useGlow, _tint, _depthBias and
    // _alphaTestState, at positions 0 to 4 of the data list. The others fail one rule each: no
    // such field, a matrix wanted from a float field, a value the engine feeds, a type number
    // outside the enumeration, and "mine", which the material's own handler takes.
    const Row rows[] = {
        {"_glowScale", PARAMETER_TYPE_FLOAT, false}, {"_useGlow", PARAMETER_TYPE_BOOL, false},
        {"_tint", PARAMETER_TYPE_VECTOR, false},     {"_missing", PARAMETER_TYPE_FLOAT, false},
        {"_glowScale", PARAMETER_TYPE_MATRIX, false}, {"_tint", PARAMETER_TYPE_VECTOR, true},
        {"_tint", 99, false},                         {"mine", PARAMETER_TYPE_FLOAT, false},
        {"_depthBias", PARAMETER_TYPE_FLOAT, false},  {"_alphaTestState", PARAMETER_TYPE_BOOL, false},
    };
    // Properties have no storage: their getters give the value.
    m->setDepthBias(0.5f);
    m->setAlphaTestState(true);
    for (const Row& row : rows)
    {
        kqEffectParameter* p = kqEffectParameter::instantiateFromPool(nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->_type, PARAMETER_TYPE_UNKNOWN);
        EXPECT_EQ(p->_vectorWidth, 4);
        EXPECT_EQ(p->_elementSize, 1);
        EXPECT_EQ(p->_elementCount, 1);
        p->_shaderName = row.shaderName;
        // The engine name is the shader name with a g in front, so the check for "g_glowScale"
        // below shows that a constant carries the engine name while its value is looked up under
        // the shader name.
        p->_engineName = (std::string("g") + row.shaderName).c_str();
        p->_type = PARAMETER_TYPE(row.type);
        p->_isEngine = row.isEngine;
        effect->_parameterList->append(p);
        p->release();
    }
    m->_techniqueInstance->_effect = effect;
    // The instance needs a reference of its own, since the test still releases the effect itself.
    effect->addRef();
    kqAttrList* out = kqAttrList::instantiateFromPool(nullptr);
    m->bindParameters(out);
    EXPECT_EQ(m->handled, 1);
    // All constants go into one attribute's data list; there is no attribute per parameter.
    ASSERT_EQ(out->getCount(), 1);
    auto* attr = static_cast<kqShaderParametersAttr*>((*out)[0]);
    ASSERT_EQ(attr->getMeta(), kqShaderParametersAttr::getClassMetaSafe());
    ASSERT_EQ(attr->_dataList->getCount(), 5) << "missing field, wrong kind, engine-fed and unknown types give none";
    EXPECT_EQ(static_cast<kqShaderConstantFloat*>((*attr->_dataList)[3])->_data, 0.5f);
    EXPECT_EQ(static_cast<kqShaderConstantBool*>((*attr->_dataList)[4])->_data, 1);
    auto* scale = static_cast<kqShaderConstantFloat*>((*attr->_dataList)[0]);
    EXPECT_STREQ(scale->getNameOrNull(), "g_glowScale");
    EXPECT_EQ(scale->_data, 2.5f);
    EXPECT_EQ(static_cast<kqShaderConstantBool*>((*attr->_dataList)[1])->_data, 1);
    // The components of _tint all differ, so a swapped one would show here.
    EXPECT_EQ(static_cast<kqShaderConstantVector*>((*attr->_dataList)[2])->_data.z, 0.75f);
    out->release();
    effect->release();
    m->release();
}

TEST_F(Materials, ListParametersTakeOnlyListsOfTheirElementClass)
{
    // Effects come from files: a list constant named after a field that holds another kind
    // of object (the material's technique instance, its render-state list) must not take it.
    kqGlowMaterial* m = kqGlowMaterial::instantiateFromPool(nullptr);
    kqEffect* effect = kqEffect::instantiateFromPool(nullptr);
    ASSERT_TRUE(m && effect);
    // Three names with six list types give 18 parameters. Only _weights as a float array matches
    // in both field and element class, hence the single constant expected below.
    for (const char* name : {"_techniqueInstance", "_renderState", "_weights"})
        for (int32_t type : {PARAMETER_TYPE_BOOL_ARRAY, PARAMETER_TYPE_MATRIX_ARRAY, PARAMETER_TYPE_VECTOR_ARRAY,
                             PARAMETER_TYPE_INTEGER_ARRAY, PARAMETER_TYPE_VECTORI_ARRAY, PARAMETER_TYPE_FLOAT_ARRAY})
        {
            kqEffectParameter* p = kqEffectParameter::instantiateFromPool(nullptr);
            p->_shaderName = name;
            p->_engineName = "gList";
            p->_type = PARAMETER_TYPE(type);
            effect->_parameterList->append(p);
            p->release();
        }
    m->_techniqueInstance->_effect = effect;
    effect->addRef();
    kqAttrList* out = kqAttrList::instantiateFromPool(nullptr);
    m->bindParameters(out);
    ASSERT_EQ(out->getCount(), 1);
    auto* attr = static_cast<kqShaderParametersAttr*>((*out)[0]);
    ASSERT_EQ(attr->_dataList->getCount(), 1) << "no constant holds an object of another class";
    auto* weights = static_cast<kqShaderConstantFloatList*>((*attr->_dataList)[0]);
    ASSERT_EQ(weights->getMeta(), kqShaderConstantFloatList::getClassMetaSafe());
    // The same list object and not a copy, so the constant shows the weights as the material holds
    // them.
    EXPECT_EQ(weights->_data, m->_weights);
    out->release();
    effect->release();
    m->release();
}

TEST_F(Materials, EmptyBindingAddsNothing)
{
    kqFxMaterial* m = kqFxMaterial::instantiateFromPool(nullptr);
    kqAttrList* out = kqAttrList::instantiateFromPool(nullptr);
    // The new technique instance has no effect and so no parameters. The list must then stay
    // empty, rather than gain an attribute without constants.
    m->bindParameters(out);
    kqTechniquePass* pass = kqTechniquePass::instantiateFromPool(nullptr);
    kqTechniquePassSampler* s = kqTechniquePassSampler::instantiateFromPool(nullptr);
    s->setName("diffuseSampler");
    pass->_samplerList->append(s);
    m->bindSamplers(pass, out); // no field diffuseTexture
    EXPECT_EQ(out->getCount(), 0);
    s->release();
    pass->release();
    out->release();
    m->release();
}

TEST_F(Materials, SamplerNamesAndTexturePaths)
{
    EXPECT_EQ(kqFxMaterial::samplerToTextureName("diffuseSampler"), "diffuseTexture");
    // Each occurrence is replaced, whatever its case, and the result is spelled "Texture":
    // SAMPLERxsampler holds the word twice and becomes TexturexTexture.
    EXPECT_EQ(kqFxMaterial::samplerToTextureName("SAMPLERxsampler"), "TexturexTexture");
    EXPECT_EQ(kqFxMaterial::samplerToTextureName(nullptr), "");
    // A name without an extension is tried as .png and then .tga, first as a relative path and
    // then on the textures: device. The device tries keep only the file name, so fx/ drops out
    // there.
    EXPECT_EQ(kqFxMaterial::textureCandidates("fx/glow"),
              (std::vector<std::string>{"fx/glow.png", "fx/glow.tga", "textures:/glow.png", "textures:/glow.tga"}));
    // An extension that is given is tried first as it stands and then replaced by .png and .tga.
    // Three forms in two places make six tries.
    EXPECT_EQ(kqFxMaterial::textureCandidates("a.dds"),
              (std::vector<std::string>{"a.dds", "a.png", "a.tga", "textures:/a.dds", "textures:/a.png",
                                        "textures:/a.tga"}));
    // Names from files stay below the referring folder.
    for (const char* bad : {"../secret", "/etc/passwd", "c:/x.png", "host:x", "", "a/../../b"})
        EXPECT_TRUE(kqFxMaterial::textureCandidates(bad).empty()) << bad;
}

TEST_F(Materials, UnreadableTexturesAddNothing)
{
    kqGlowMaterial* m = kqGlowMaterial::instantiateFromPool(nullptr);
    // This name passes as a relative path but no file answers to it, so every try fails. The later
    // "../outside" is refused before there is anything to try. Either way no texture state may be
    // left without its texture.
    m->glowTexture = "no/such/glow";
    kqTechniquePass* pass = kqTechniquePass::instantiateFromPool(nullptr);
    kqTechniquePassSampler* s = kqTechniquePassSampler::instantiateFromPool(nullptr);
    s->setName("glowSampler");
    pass->_samplerList->append(s);
    kqAttrList* out = kqAttrList::instantiateFromPool(nullptr);
    m->bindSamplers(pass, out);
    EXPECT_EQ(out->getCount(), 0);
    m->glowTexture = "../outside";
    m->bindSamplers(pass, out);
    EXPECT_EQ(out->getCount(), 0);
    out->release();
    s->release();
    pass->release();
    m->release();
}

TEST_F(Materials, AFoundTextureBindsOnThePassSamplersUnit)
{
    // A folder below the working folder: texture names from files are relative.
    const std::string folder = "material_textures_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    // Removes the folder however the test ends, also when a failed ASSERT returns early.
    struct Gone
    {
        std::string folder;
        ~Gone() { std::filesystem::remove_all(folder); }
    } gone{folder};
    Gfx::kqGfxRegister(); // the image readers
    {
        // A 4x4 grey TGA: 18-byte header (uncompressed grey, 8 bits), then the pixels.
        const unsigned char header[18] = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 8, 0};
        // The enclosing block closes the stream before the material looks for the file; without it
        // the bytes could still sit in the stream's buffer.
        std::ofstream tga(folder + "/glow.tga", std::ios::binary);
        tga.write(reinterpret_cast<const char*>(header), 18);
        // Grey values 0, 16, 32 up to 15 * 16 = 240, which still fits in one byte.
        for (int i = 0; i < 16; ++i)
            tga.put(char(i * 16));
    }

    kqGlowMaterial* m = kqGlowMaterial::instantiateFromPool(nullptr);
    m->glowTexture = (folder + "/glow").c_str(); // no .png there: the .tga is the second try
    kqTechniquePass* pass = kqTechniquePass::instantiateFromPool(nullptr);
    kqTechniquePassSampler* s = kqTechniquePassSampler::instantiateFromPool(nullptr);
    s->setName("glowSampler");
    s->_unitID = 2;
    pass->_samplerList->append(s);
    kqAttrList* out = kqAttrList::instantiateFromPool(nullptr);
    m->bindSamplers(pass, out);
    // A texture that is found adds a pair: first the attribute that binds it, then the state that
    // enables its unit. Both take unit 2 from _unitID and not 0, the sampler's place in the pass's
    // list.
    ASSERT_EQ(out->getCount(), 2);
    auto* bind = static_cast<kqTextureBindAttr2*>((*out)[0]);
    auto* state = static_cast<kqTextureStateAttr*>((*out)[1]);
    ASSERT_EQ(bind->getMeta(), kqTextureBindAttr2::getClassMetaSafe());
    ASSERT_EQ(state->getMeta(), kqTextureStateAttr::getClassMetaSafe());
    EXPECT_EQ(bind->_unitID, 2);
    ASSERT_NE(bind->_texture, nullptr);
    EXPECT_TRUE(state->_enabled);
    EXPECT_EQ(state->_unitID, 2);
    out->release();
    s->release();
    pass->release();
    m->release();
}

// Null when the directory is null or holds no such material; objects of other classes are passed
// over. No reference is added, so the result must not be used after the directory has let go of
// it.
kqGlowMaterial* firstGlow(Core::kqObjectDirectory* d)
{
    kqGlowMaterial* m = nullptr;
    for (int32_t i = 0; d && i < d->getObjectCount() && !m; ++i)
        m = kqAs<kqGlowMaterial>(d->getObject(i));
    return m;
}
// Writes a file holding one material whose texture name is "glow". A dependency is added before
// the write so that the file records it and a later load brings it in. A failed ASSERT returns
// from this function only; a caller that must stop has to ask HasFatalFailure().
void writeGlow(const char* file, Core::kqObjectDirectory* dependency = nullptr)
{
    kqGlowMaterial* written = kqGlowMaterial::instantiateFromPool(nullptr);
    written->glowTexture = "glow";
    Core::kqObjectDirectory* out = Core::kqObjectDirectory::instantiateFromPool();
    ASSERT_EQ(out->appendObject(written, Core::kAutoGenerateName), Core::kSuccess);
    if (dependency)
        out->addDependency(dependency);
    ASSERT_EQ(Core::kqObjectDirectory::write(out, file, 0, nullptr), Core::kSuccess);
    out->release();
    written->release();
}
// The texture units glowSampler binds for the material: 2 when its texture was found.
int32_t boundForGlow(kqFxMaterial* m, int32_t unit = 0)
{
    kqTechniquePass* pass = kqTechniquePass::instantiateFromPool(nullptr);
    kqTechniquePassSampler* s = kqTechniquePassSampler::instantiateFromPool(nullptr);
    s->setName("glowSampler");
    s->_unitID = unit;
    pass->_samplerList->append(s);
    kqAttrList* attrs = kqAttrList::instantiateFromPool(nullptr);
    m->bindSamplers(pass, attrs);
    // Taken before the list is released. 0 means that none of the candidate paths gave a texture.
    const int32_t bound = attrs->getCount();
    for (Core::kqObject* o : std::initializer_list<Core::kqObject*>{attrs, s, pass})
        o->release();
    return bound;
}

// A material read from a file takes its texture names in that file's folder (here host:/sub,
// whose texture lies beside it; the application folder has none), in every file format.
class MaterialFiles : public Vyx::Sg::Test::MaterialFolderTest
{
protected:
    MaterialFiles() : MaterialFolderTest("/tmp/kq-material-XXXXXX") {}
    void fillFolder() override
    {
        std::filesystem::create_directories(_folder + "/sub");
        // A 4x4 grey TGA: 18-byte header (uncompressed grey, 8 bits), then the pixels.
        const unsigned char header[18] = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 8, 0};
        // Written by its real path before the core starts; the tests reach the same file as
        // host:/sub/glow.tga.
        std::ofstream tga(_folder + "/sub/glow.tga", std::ios::binary);
        tga.write(reinterpret_cast<const char*>(header), 18);
        for (int i = 0; i < 16; ++i)
            tga.put(char(i * 16));
    }
};

TEST_F(MaterialFiles, TextureNamesResolveInTheReferringFilesFolder)
{
    using Candidates = std::vector<std::string>;
    // The referring file gives its folder, host:/sub/, which goes in front of the whole name, fx/
    // included. The textures: tries are the same as without a referring file.
    EXPECT_EQ(kqFxMaterial::textureCandidates("fx/glow", "host:/sub/m.kqx"),
              (Candidates{"host:/sub/fx/glow.png", "host:/sub/fx/glow.tga", "textures:/glow.png",
                          "textures:/glow.tga"}));
    // Without a slash in the file's path, the device up to the colon serves as the folder and gets
    // a slash. As the name already ends in .tga, the given form and the .tga form coincide, and
    // the list keeps both: three tries in each place, one of them twice.
    EXPECT_EQ(kqFxMaterial::textureCandidates("glow.tga", "host:m.kqx"),
              (Candidates{"host:/glow.tga", "host:/glow.png", "host:/glow.tga", "textures:/glow.tga",
                          "textures:/glow.png", "textures:/glow.tga"}));
    // Still confined: a name with a device or ".." is no path, whatever file names it.
    EXPECT_TRUE(kqFxMaterial::textureCandidates("../glow", "host:/sub/m.kqx").empty());
    // A device in the name is refused even when it is the device the referring file lies on.
    EXPECT_TRUE(kqFxMaterial::textureCandidates("host:/glow", "host:/sub/m.kqx").empty());

    for (const char* file : {"host:/sub/m.kqx", "host:/sub/m.kqb", "host:/sub/m.kqz"})
    {
        SCOPED_TRACE(file);
        writeGlow(file);
        // The ASSERTs in writeGlow() end only that function. Without this test the loop would go
        // on to read a file that may not have been written.
        if (HasFatalFailure())
            return;
        Core::kqObjectDirectory* in = Core::kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(Core::kqObjectDirectory::read(in, file, Core::kBlocking, nullptr, false), Core::kSuccess);
        kqGlowMaterial* m = firstGlow(in);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getReadFrom(), file);
        EXPECT_EQ(boundForGlow(m, 1), 2) << "the texture beside the file binds";
        in->release();
    }
}

// An effect of one pass whose shaders carry define texts, for resolveDefines on a material
// the rig releases last, after the effect.
struct DefineRig
{
    // The rig takes over the caller's reference, so a test must not release the material itself.
    // The material may be null, since the tests build the rig before they check it.
    explicit DefineRig(kqFxMaterial* material) : m(material) {}
    ~DefineRig()
    {
        // link() stored the shaders without adding references. The loop below releases the shaders
        // ahead of the bind attributes, so the pointers are cleared first and the bind attributes
        // never see a shader that is already gone.
        if (vb)
            vb->_vertexShader = nullptr;
        if (pb)
            pb->_pixelShader = nullptr;
        for (Core::kqObject* o : std::initializer_list<Core::kqObject*>{vs, ps, vb, pb, pass, t, effect, m})
            if (o)
                o->release();
    }
    // Covers the vertex shader's define list only; a test that puts defines on the pixel shader
    // asserts that shader's list as well.
    bool made() const { return effect && t && pass && vb && pb && vs && ps && vs->_defineList; }
    // A define of the vertex shader, or of the pixel shader.
    void add(const char* value, bool onPixelShader = false)
    {
        auto* d = Gfx::kqGfxShaderDefine::instantiateFromPool(nullptr);
        d->_value = value;
        (onPixelShader ? ps->_defineList : vs->_defineList)->append(d);
        // Kept in call order over both shaders, so defines[i] is the i-th add() wherever it went.
        // The pointer carries no reference: the shader's list keeps the define alive, and the
        // vector is good only while the rig lives.
        defines.push_back(d);
        d->release();
    }
    // Joins shaders, bind attributes, pass, technique and effect into the chain in which the
    // defines are looked for. Call it once and before resolving; a second call would append the
    // same objects again.
    void link()
    {
        vb->_vertexShader = vs;
        pb->_pixelShader = ps;
        pass->_attrs->append(vb);
        pass->_attrs->append(pb);
        t->_passList->append(pass);
        effect->_techniqueList->append(t);
    }
    // Resolves the defines, and gives the reports that made.
    std::vector<std::string> resolveReporting()
    {
        // The capture spans just this one call, so reports made while the rig was built cannot be
        // taken for those of the defines.
        Core::kqReportCapture::start();
        kqFxMaterial::resolveDefines(m, effect);
        Core::kqReportCapture::stop();
        return Core::kqReportCapture::texts();
    }
    // Whether a report names the field a define text "$field" names.
    static bool named(const std::vector<std::string>& reports, const char* value)
    {
        bool found = false;
        // The value must start with its $, which value + 1 skips. The quotes make the whole name
        // match: "$_weights" looks for '_weights' with both quote marks, which a longer name that
        // merely contains it does not give.
        for (const std::string& r : reports)
            found = found || r.find(std::string("'") + (value + 1) + "'") != std::string::npos;
        return found;
    }

    kqFxMaterial* m;
    kqEffect* effect = kqEffect::instantiateFromPool(nullptr);
    kqTechnique* t = kqTechnique::instantiateFromPool(nullptr);
    kqTechniquePass* pass = kqTechniquePass::instantiateFromPool(nullptr);
    kqVertexShaderBindAttr* vb = kqVertexShaderBindAttr::instantiateFromPool(nullptr);
    kqPixelShaderBindAttr* pb = kqPixelShaderBindAttr::instantiateFromPool(nullptr);
    kqVertexShaderAttr* vs = kqVertexShaderAttr::instantiateFromPool(nullptr);
    kqPixelShaderAttr* ps = kqPixelShaderAttr::instantiateFromPool(nullptr);
    std::vector<Gfx::kqGfxShaderDefine*> defines;
};

TEST_F(Materials, DefinesNamingABoolFieldTakeItsValue)
{
    kqGlowMaterial* m = kqGlowMaterial::instantiateFromPool(nullptr);
    DefineRig rig(m);
    ASSERT_TRUE(m && rig.made() && rig.ps->_defineList);
    const char* values[] = {"$_useGlow", "$_glowScale", "$_nothing", "plain", "$_depthWriteState", "$_alphaFunction"};
    // The default is on, so the "0" expected below can come only from asking the getter.
    m->setDepthWriteState(false); // a bool property, through its getter
    for (int32_t i = 0; i < 6; ++i)
        rig.add(values[i], !(i < 2 || i > 3));
    const std::vector<Gfx::kqGfxShaderDefine*>& defines = rig.defines;
    rig.link();
    // Both bind attributes lie in the same attribute list of the pass, so each finder has to pick
    // its own by class.
    EXPECT_EQ(kqFxMaterial::findVertexShaderBind(rig.pass), rig.vb);
    EXPECT_EQ(kqFxMaterial::findPixelShaderBind(rig.pass), rig.pb);
    kqFxMaterial::resolveDefines(m, rig.effect);
    EXPECT_STREQ(defines[0]->_value.c_str(), "1");
    // Only the start is compared; how many digits follow 2.5 is left open.
    EXPECT_EQ(std::string(defines[1]->_value.c_str()).substr(0, 3), "2.5");
    // A name without a field leaves the text as it was, $ included. The next one has no $ and so
    // names no field at all.
    EXPECT_STREQ(defines[2]->_value.c_str(), "$_nothing");
    EXPECT_STREQ(defines[3]->_value.c_str(), "plain");
    EXPECT_STREQ(defines[4]->_value.c_str(), "0");
    EXPECT_STREQ(defines[5]->_value.c_str(), "6");
}

// Each field kind's text form; a reference (list or object) has none a shader could take:
// the definition is left as it is and the report names the field, never its address.
TEST_F(Materials, DefinesTakeEachFieldKindsTextAndRefuseReferences)
{
    kqGlowMaterial* m = kqGlowMaterial::instantiateFromPool(nullptr);
    DefineRig rig(m);
    ASSERT_TRUE(m && rig.made() && rig.ps->_defineList);
    // Both references must be set, for a null one has no address that could slip into the text and
    // the checks below would prove nothing.
    ASSERT_NE(m->_weights, nullptr);
    ASSERT_NE(m->_techniqueInstance, nullptr);
    m->glowTexture = "fx/glow";
    // How a vector is written is not fixed here: the test asks only that the text starts with the
    // first component, 1, and holds no address.
    m->_tint = Math::kqVec4f{1.0f, 2.0f, 3.0f, 4.0f};
    struct Case
    {
        const char* value;
        const char* expected; // null: any text without an address
        const char* reported; // a report naming this field, or null for none
    };
    const Case cases[] = {
        {"$glowTexture", "fx/glow", nullptr},
        {"$_tint", nullptr, nullptr},
        {"$_weights", "$_weights", "_weights"},
        {"$_techniqueInstance", "$_techniqueInstance", "_techniqueInstance"},
    };
    for (const Case& c : cases)
        rig.add(c.value);
    const std::vector<Gfx::kqGfxShaderDefine*>& defines = rig.defines;
    rig.link();
    const std::vector<std::string> reports = rig.resolveReporting();
    for (size_t i = 0; i < defines.size(); ++i)
    {
        // An empty string may give a null pointer here, which std::string does not take.
        const std::string value = defines[i]->_value.c_str() ? defines[i]->_value.c_str() : "";
        if (cases[i].expected)
        {
            EXPECT_EQ(value, cases[i].expected) << cases[i].value;
        }
        // "0x" is the mark of a printed pointer.
        EXPECT_EQ(value.find("0x"), std::string::npos) << cases[i].value << " -> " << value;
        // Checked both ways: a refused field must be reported, and one that was resolved must not
        // be.
        EXPECT_EQ(DefineRig::named(reports, cases[i].value), cases[i].reported != nullptr) << cases[i].value;
    }
    EXPECT_EQ(std::string(defines[1]->_value.c_str()).substr(0, 1), "1") << defines[1]->_value.c_str();
}

TEST_F(Materials, GeometryAttributesOfASubtreeDepthFirst)
{
    kqGroup* root = kqGroup::instantiateFromPool(nullptr);
    kqAttrSet* a = kqAttrSet::instantiateFromPool(nullptr);
    kqAttrSet* b = kqAttrSet::instantiateFromPool(nullptr);
    auto* g1 = kqGeometryAttr::instantiateFromPool(nullptr);
    auto* g2 = kqGeometryAttr::instantiateFromPool(nullptr);
    auto* other = kqAlphaStateAttr::instantiateFromPool(nullptr);
    // The first geometry attribute sits on the outer set and the second on the set below it, with
    // an alpha state beside the first that must be left out. The order expected is therefore
    // parent before child, and the pointers compared show that the list holds the attributes
    // themselves.
    a->appendAttr(g1);
    a->appendAttr(other);
    b->appendAttr(g2);
    a->appendChild(b);
    root->appendChild(a);
    kqAttrList* out = kqAttrList::instantiateFromPool(nullptr);
    kqCollectGeometryAttrs(root, out);
    ASSERT_EQ(out->getCount(), 2);
    EXPECT_EQ((*out)[0], g1);
    EXPECT_EQ((*out)[1], g2);
    for (Core::kqObject* o : std::initializer_list<Core::kqObject*>{out, g1, g2, other, b, a, root})
        o->release();
}

} // namespace

namespace Vyx::Sg::Test
{
// Fields of the kinds a define may name beyond the plain members: a class-wide value, a
// plain structure, and values behind callbacks (a matrix, a text).
struct kqPairOfInts
{
    int32_t a, b;
};
class kqKindsMaterial : public kqFxMaterial
{
    KQ_DECLARE_CLASS(kqKindsMaterial, kqFxMaterial)
public:
    // One value shared by all instances, so it has no place inside the object. A lookup that
    // treated it as a member of the material would read the wrong memory.
    static int32_t sShared;
    kqPairOfInts _pair;
    // Neither this matrix nor the label is registered under its member name. They can be reached
    // only as "matrix" and "label", through the callbacks below.
    Math::kqMatrix44f _m;
    Core::kqStringRef _label;
};
int32_t kqKindsMaterial::sShared = 0;
KQ_IMPLEMENT_CLASS(kqKindsMaterial)
namespace
{
// Writes a whole matrix through v, so whoever calls it must supply room for all 16 floats. A
// buffer sized for a single number would be overrun.
void getMatrix(Core::kqObject* o, void* v)
{
    *static_cast<Math::kqMatrix44f*>(v) = static_cast<kqKindsMaterial*>(o)->_m;
}
void setMatrix(Core::kqObject* o, void* v)
{
    static_cast<kqKindsMaterial*>(o)->_m = *static_cast<Math::kqMatrix44f*>(v);
}
// Assigns to the string behind v, so v must point at a constructed kqStringRef and not at raw
// memory. The getter and the setter both work on the object passed in, which must be a
// kqKindsMaterial.
void getLabel(Core::kqObject* o, void* v)
{
    *static_cast<Core::kqStringRef*>(v) = static_cast<kqKindsMaterial*>(o)->_label;
}
void setLabel(Core::kqObject* o, void* v)
{
    static_cast<kqKindsMaterial*>(o)->_label = *static_cast<Core::kqStringRef*>(v);
}
} // namespace
KQ_FIELDS(kqKindsMaterial)
{
    KQ_STATIC_FIELD("sShared", Core::kqIntMetaField, &kqKindsMaterial::sShared);
    // Registered as a plain member of a structure type, which has no text form; this is the one
    // field of this class that the define test expects to be refused.
    KQ_FIELD(_pair);
    KQ_PROPERTY("matrix", Math::kqMatrix44fMetaField, &getMatrix, &setMatrix);
    KQ_PROPERTY("label", Core::kqStringMetaField, &getLabel, &setLabel);
}
} // namespace Vyx::Sg::Test

namespace
{
using Vyx::Sg::Test::kqKindsMaterial;

// A class-wide value gives its value (not the field's name); a plain structure has no text
// and is refused like a reference; a value behind callbacks is read whole, whatever its size.
TEST_F(Materials, DefinesOfClassWideStructureAndCallbackFields)
{
    kqKindsMaterial* m = kqKindsMaterial::instantiateFromPool(nullptr);
    DefineRig rig(m);
    ASSERT_NE(m, nullptr);
    kqKindsMaterial::sShared = 42; // after registration, which gives it its default
    m->_pair = {7, 8};
    m->_label = "hello";
    // 0 to 15 in order, so that an element which is lost, repeated or transposed shows in the
    // text.
    for (int i = 0; i < 16; ++i)
        m->_m.m[i] = float(i);
    ASSERT_TRUE(rig.made());
    struct Case
    {
        const char* value;
        const char* expected;
        bool reported;
    };
    // The matrix text has commas between the elements and a further space after each row of four,
    // as in "3, 4". Only _pair is refused: its define keeps "$_pair" and the report names it.
    const Case cases[] = {
        {"$sShared", "42", false},
        {"$_pair", "$_pair", true},
        {"$matrix", "0,1,2,3, 4,5,6,7, 8,9,10,11, 12,13,14,15", false},
        {"$label", "hello", false},
        {"$_alphaFunction", "6", false},
    };
    for (const Case& c : cases)
        rig.add(c.value);
    const std::vector<Gfx::kqGfxShaderDefine*>& defines = rig.defines;
    rig.link();
    const std::vector<std::string> reports = rig.resolveReporting();
    for (size_t i = 0; i < defines.size(); ++i)
    {
        EXPECT_STREQ(defines[i]->_value.c_str(), cases[i].expected) << cases[i].value;
        EXPECT_EQ(DefineRig::named(reports, cases[i].value), cases[i].reported) << cases[i].value;
    }
}

// A read finished in steps (on the device's thread) names its file at each step, whether
// the caller steps it or the stream manager's pending loads do.
TEST_F(MaterialFiles, ReadsInStepsTakeTextureNamesInTheirFilesFolder)
{
    const char* file = "host:/sub/m.kqz";
    writeGlow(file);
    Core::kqObjectDirectory* in = Core::kqObjectDirectory::instantiateFromPool();
    // A non-blocking read may return with work left, which a set _loader shows. The caller then
    // has to drive it, updating the file context and stepping the directory in turn, as the loop
    // below does.
    Core::kqResult result = Core::kqObjectDirectory::read(in, file, Core::kNonBlocking, nullptr, false);
    int steps = 0;
    for (int turn = 0; result == Core::kSuccess && in->_loader && turn < 100000; ++turn, ++steps)
    {
        Core::kqFileContext::getInstance()->update();
        result = Core::kqObjectDirectory::updateRead(in, Core::kNonBlocking);
    }
    ASSERT_EQ(result, Core::kSuccess);
    // No steps would mean that the read had finished inside the first call and that the path
    // tested here was never taken.
    EXPECT_GT(steps, 0) << "the read went on in steps";
    kqGlowMaterial* m = firstGlow(in);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getReadFrom(), file);
    EXPECT_EQ(boundForGlow(m), 2);
    in->release();

    // The same file once more, with the stepping left to the manager: updatePending() moves its
    // loads on, and the test only watches _loader.
    Core::kqObjectStreamManager* manager = Core::kqObjectStreamManager::getInstance();
    Core::kqObjectDirectory* loaded = manager->loadPath(file, Core::kNonBlocking, nullptr, false);
    ASSERT_NE(loaded, nullptr);
    for (int turn = 0; loaded->_loader && turn < 100000; ++turn)
    {
        Core::kqFileContext::getInstance()->update();
        manager->updatePending();
    }
    // The loop also ends when its turns run out, so this tells a finished load from one given up
    // on.
    EXPECT_EQ(loaded->_loader, nullptr);
    m = firstGlow(loaded);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getReadFrom(), file);
    EXPECT_EQ(boundForGlow(m), 2);
    // The name of the file being read must not outlast the read, or a material made afterwards
    // could take it for its own.
    EXPECT_EQ(Core::kqObjectDirectory::getFileBeingRead(), nullptr);
    // Leaving the manager and giving back the test's reference are two separate steps.
    manager->remove(loaded);
    loaded->release();
}

// A dependency read inside another file's read is the file its materials name; the outer
// file is named again after it. Copies keep the file and outlive the original.
TEST_F(MaterialFiles, NestedReadsAndCopiesKeepEachMaterialsFile)
{
    // This directory holds no objects. It only lends its name and path to the outer files, which
    // record them as a dependency; the material comes from b.kqx itself when an outer file is
    // loaded.
    Core::kqObjectDirectory* dep = Core::kqObjectDirectory::instantiateFromPool();
    // The fixture makes only the folder sub, so writing this file has to bring about the folder
    // deep as well.
    writeGlow("host:/sub/deep/b.kqx");
    dep->setName("b");
    dep->setPath("host:/sub/deep/b.kqx");
    for (const char* main : {"host:/sub/a.kqx", "host:/sub/a.kqb", "host:/sub/a.kqz"})
    {
        SCOPED_TRACE(main);
        writeGlow(main, dep);
        Core::kqObjectStreamManager* manager = Core::kqObjectStreamManager::getInstance();
        Core::kqObjectDirectory* loaded = manager->loadPath(main, Core::kBlocking, nullptr, false);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(Core::kqObjectDirectory::getFileBeingRead(), nullptr);
        kqGlowMaterial* m = firstGlow(loaded);
        // The load put the dependency into a directory of its own, known to the manager by the
        // name "b". It has to be looked up there, and further down it is removed and released
        // apart from the outer one.
        Core::kqObjectDirectory* b = manager->findName("b");
        kqGlowMaterial* inner = firstGlow(b);
        ASSERT_TRUE(m && inner);
        EXPECT_EQ(m->getReadFrom(), main);
        EXPECT_EQ(inner->getReadFrom(), "host:/sub/deep/b.kqx");
        EXPECT_EQ(boundForGlow(m), 2);
        // The name "glow" is tried in host:/sub/deep. A 2 here would mean that the outer file's
        // folder, which does hold the texture, had been used for the inner material.
        EXPECT_EQ(boundForGlow(inner), 0) << "no texture beside the dependency";
        Core::kqObject* shallow = m->createCopy(0);
        Core::kqObject* deep = m->createCopy(1);
        ASSERT_TRUE(shallow && deep);
        EXPECT_EQ(static_cast<kqGlowMaterial*>(shallow)->getReadFrom(), main);
        // A copy reset to its defaults has no file.
        Core::kqObject* reset = m->createCopy(1);
        ASSERT_NE(reset, nullptr);
        reset->reset();
        EXPECT_EQ(static_cast<kqGlowMaterial*>(reset)->getReadFrom(), "");
        reset->release();
        manager->remove(b);
        b->release();
        manager->remove(loaded);
        loaded->release();
        // The original's directory has been released by now, so the copy must hold the path itself
        // and not lean on the original for it.
        EXPECT_EQ(static_cast<kqGlowMaterial*>(deep)->getReadFrom(), main);
        EXPECT_EQ(boundForGlow(static_cast<kqGlowMaterial*>(deep)), 2);
        shallow->release();
        deep->release();
        // A material made at a released one's place has no file.
        kqGlowMaterial* fresh = kqGlowMaterial::instantiateFromPool(nullptr);
        EXPECT_EQ(fresh->getReadFrom(), "");
        fresh->release();
    }
    dep->release();
}

// A binary file read by its own directory (an external entry's file) names itself to its
// materials, also inside another file's read: the innermost file, the outer one after it.
TEST_F(MaterialFiles, AnExternalEntrysFileIsTheFileItsMaterialsName)
{
    {
        kqGlowMaterial* written = kqGlowMaterial::instantiateFromPool(nullptr);
        written->glowTexture = "glow";
        Core::kqObjectDirectory* out = Core::kqObjectDirectory::instantiateFromPool();
        // The name matters: it is what _entryName asks for when the entry loads this file below.
        ASSERT_EQ(out->appendNamedObject(written, Core::kqName("glowing")), Core::kSuccess);
        ASSERT_EQ(Core::kqObjectDirectory::write(out, "host:/sub/x.kqb", 0, nullptr), Core::kSuccess);
        out->release();
        written->release();
    }
    // The first round has no enclosing read. The second acts as if host:/other.kqx were being
    // read; that file need not exist, since only its name is used.
    for (const char* outer : {static_cast<const char*>(nullptr), "host:/other.kqx"})
    {
        SCOPED_TRACE(outer ? outer : "no outer read");
        Core::kqObjectDirectory::FileBeingRead reading(outer);
        auto* e = Core::kqExternalDirEntry::instantiateFromPool(nullptr);
        e->_directoryName = "x.kqb";
        e->_entryName = "glowing";
        // Folder and file name are given apart; host:/sub and x.kqb together make the path that
        // the material must report.
        e->_externalFilePath = "host:/sub";
        ASSERT_TRUE(e->loadFromFile());
        auto* m = kqAs<kqGlowMaterial>(e->getObject());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getReadFrom(), "host:/sub/x.kqb");
        EXPECT_EQ(boundForGlow(m), 2);
        // EXPECT_STREQ takes null on both sides as equal, so the round without an outer file needs
        // no check of its own.
        EXPECT_STREQ(Core::kqObjectDirectory::getFileBeingRead(), outer);
        // The material was used without a reference of its own, so the entry is released only
        // after the last look at it.
        e->release();
    }
}

// Back-slashes separate as slashes do; a joined name too long for a path is not tried cut
// short, and the "textures:" device is still tried.
TEST_F(MaterialFiles, BackSlashedAndOverlongNames)
{
    // After C++ escapes these read ..\x, \x and fx\..\..\x: a climb at the start, a rooted name,
    // and a climb out of a folder that the name first enters.
    for (const char* bad : {"..\\x", "\\x", "fx\\..\\..\\x"})
        EXPECT_TRUE(kqFxMaterial::textureCandidates(bad, "host:/sub/m.kqx").empty()) << bad;
    // The folder ends at the last separator of either kind and is joined with a slash, while the
    // back-slashes inside both parts stay as they were. For the textures: tries the name is cut
    // after its back-slash, which leaves glow.
    EXPECT_EQ(kqFxMaterial::textureCandidates("fx\\glow", "host:\\sub\\m.kqx"),
              (std::vector<std::string>{"host:\\sub/fx\\glow.png", "host:\\sub/fx\\glow.tga", "textures:/glow.png",
                                        "textures:/glow.tga"}));
    // The folder part alone has 6 + 1100 = 1106 characters. Both tries in that folder are dropped,
    // and the two on the device remain.
    const std::string deep = "host:/" + std::string(1100, 'f') + "/m.kqx";
    EXPECT_EQ(kqFxMaterial::textureCandidates("glow", deep.c_str()),
              (std::vector<std::string>{"textures:/glow.png", "textures:/glow.tga"}));
}
} // namespace

/*
 * Holds the GLSL text of the avatar, venue, slide and post-processing shaders and packs it into
 * the engine's library files. shaderLibrarySources lists the libraries, and writeShaderLibraries
 * has writeLibrary build an object directory from each row and save it, stopping at the first
 * failure. Programs point at their shaders by library and shader name, so a shader renamed in the
 * table must be renamed in that row's programs too. The uniform and attribute names inside the
 * strings are plain text to the C++ compiler, which cannot catch a mismatch there.
 */
#include "tools/content/Shaders.h"

#include <cstring>

#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/image/kqGfxPlatform.h"
#include "game/core/PresentationServices.h"
#include "game/core/ShaderManager.h"

namespace Vyx::Game::Content {

namespace {

// GLSL ES gives fragment shaders no default precision for floats, so they would not compile there
// without this; desktop GLSL does not define GL_ES and skips it.
#define VQ_PRECISION "#ifdef GL_ES\nprecision mediump float;\n#endif\n"

// The avatar: skinned by the blend-matrix palette (three columns a matrix; a vertex of weight
// 0 is not skinned), key, rim and ambient light on the diffuse texture; the dynamic lightmap
// (unit 1) when it is on; the newspaper and silhouette looks last.
const char kAvatarVS[] = VQ_PRECISION
    "uniform mat4 kq_matrix_mvp;\n"
    "uniform vec4 kq_matrix_blending[72];\n"
    "attribute float kq_vertex_weight;\n"
    "attribute float kq_vertex_index;\n"
    "uniform mat4 kq_matrix_modelIT;\n"
    "uniform vec4 vq_light_direction_key;\n"
    "uniform vec4 vq_light_direction_rim;\n"
    "uniform vec4 vq_light_color_key;\n"
    "uniform vec4 vq_light_color_rim;\n"
    "uniform vec4 vq_light_color_ambient;\n"
    "attribute vec4 kq_vertex_position;\n"
    "attribute vec3 kq_vertex_normal;\n"
    "attribute vec2 kq_vertex_texcoord;\n"
    "varying vec2 v_texcoord;\n"
    "varying vec2 v_lightmap;\n"
    "varying vec3 v_light;\n"
    "void main()\n"
    "{\n"
    "    vec4 p = kq_vertex_position;\n"
    "    vec4 m = vec4(kq_vertex_normal, 0.0);\n"
    "    if (kq_vertex_weight > 0.0)\n"
    "    {\n"
    "        int i = 3 * int(kq_vertex_index + 0.5);\n"
    "        vec4 c0 = kq_matrix_blending[i], c1 = kq_matrix_blending[i + 1], c2 = kq_matrix_blending[i + 2];\n"
    "        p = vec4(dot(p, c0), dot(p, c1), dot(p, c2), 1.0);\n"
    "        m = vec4(dot(m, c0), dot(m, c1), dot(m, c2), 0.0);\n"
    "    }\n"
    "    gl_Position = kq_matrix_mvp * p;\n"
    "    vec3 n = normalize((kq_matrix_modelIT * m).xyz);\n"
    "    float key = max(dot(n, -vq_light_direction_key.xyz), 0.0);\n"
    "    float rim = pow(1.0 - abs(dot(n, vq_light_direction_rim.xyz)), 3.0);\n"
    "    v_light = vq_light_color_ambient.rgb + key * vq_light_color_key.rgb + rim * vq_light_color_rim.rgb;\n"
    "    v_texcoord = kq_vertex_texcoord;\n"
    "    v_lightmap = n.xy * 0.5 + 0.5;\n"
    "}\n";

// v_lightmap is the normal's x and y moved from -1..1 to 0..1, and kLightmapPS undoes this with *
// 2.0 - 1.0, so the two must change together: texel (0.5, 0.5) stands for the normal (0, 0, 1).
// The lookup is added to the light before the texture is multiplied in. The silhouette comes last
// and replaces the colour, newspaper look included, but keeps the texture's alpha so that cut-out
// parts stay cut out.
const char kAvatarPS[] = VQ_PRECISION
    "uniform sampler2D kq_texture_bind[2];\n"
    "uniform bool vq_dynamic_lightmap_enabled;\n"
    "uniform bool vq_avatar_newspaper_enabled;\n"
    "uniform vec4 vq_newspaper_factor;\n"
    "uniform bool vq_avatar_silhouette_enabled;\n"
    "uniform vec4 vq_avatar_silhouette_color;\n"
    "varying vec2 v_texcoord;\n"
    "varying vec2 v_lightmap;\n"
    "varying vec3 v_light;\n"
    "void main()\n"
    "{\n"
    "    vec4 base = texture2D(kq_texture_bind[0], v_texcoord);\n"
    "    vec3 light = v_light;\n"
    "    if (vq_dynamic_lightmap_enabled)\n"
    "        light += texture2D(kq_texture_bind[1], v_lightmap).rgb;\n"
    "    vec4 colour = vec4(base.rgb * light, base.a);\n"
    "    if (vq_avatar_newspaper_enabled)\n"
    "        colour.rgb = vec3(dot(colour.rgb, vec3(0.299, 0.587, 0.114))) * vq_newspaper_factor.rgb;\n"
    "    if (vq_avatar_silhouette_enabled)\n"
    "        colour = vec4(vq_avatar_silhouette_color.rgb, base.a * vq_avatar_silhouette_color.a);\n"
    "    gl_FragColor = colour;\n"
    "}\n";

// The venue: the diffuse texture times its baked lightmap (unit 1, second texture
// coordinates) when one is bound; the venue's newspaper and silhouette looks.
const char kVenueVS[] = VQ_PRECISION
    "uniform mat4 kq_matrix_mvp;\n"
    "attribute vec4 kq_vertex_position;\n"
    "attribute vec2 kq_vertex_texcoord0;\n"
    "attribute vec2 kq_vertex_texcoord1;\n"
    "varying vec2 v_texcoord;\n"
    "varying vec2 v_lightmap;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = kq_matrix_mvp * kq_vertex_position;\n"
    "    v_texcoord = kq_vertex_texcoord0;\n"
    "    v_lightmap = kq_vertex_texcoord1;\n"
    "}\n";

// Here the lightmap multiplies the texture colour, where the avatar's is added to its light.
// Without a texture on unit 1 the diffuse colour passes unchanged. The lightmap and the newspaper
// look touch only rgb, so the silhouette still gets the diffuse texture's own alpha.
const char kVenuePS[] = VQ_PRECISION
    "uniform sampler2D kq_texture_bind[2];\n"
    "uniform bool kq_texture_enabled[2];\n"
    "uniform bool vq_venue_newspaper_enabled;\n"
    "uniform vec4 vq_newspaper_factor;\n"
    "uniform bool vq_venue_silhouette_enabled;\n"
    "uniform vec4 vq_venue_silhouette_color;\n"
    "varying vec2 v_texcoord;\n"
    "varying vec2 v_lightmap;\n"
    "void main()\n"
    "{\n"
    "    vec4 colour = texture2D(kq_texture_bind[0], v_texcoord);\n"
    "    if (kq_texture_enabled[1])\n"
    "        colour.rgb *= texture2D(kq_texture_bind[1], v_lightmap).rgb;\n"
    "    if (vq_venue_newspaper_enabled)\n"
    "        colour.rgb = vec3(dot(colour.rgb, vec3(0.299, 0.587, 0.114))) * vq_newspaper_factor.rgb;\n"
    "    if (vq_venue_silhouette_enabled)\n"
    "        colour = vec4(vq_venue_silhouette_color.rgb, colour.a * vq_venue_silhouette_color.a);\n"
    "    gl_FragColor = colour;\n"
    "}\n";

// The slide show's backgrounds and overlays: a texture moved by its texture matrix (the
// overlay scrolling), tinted by the current colour.
// A quad's vertex shader up to its texture coordinates (placed, then the main's end).
#define VQ_QUAD_VS_BEGIN                                                                                   \
    "uniform mat4 kq_matrix_mvp;\n"                                                                         \
    "attribute vec4 kq_vertex_position;\n"                                                                  \
    "attribute vec2 kq_vertex_texcoord;\n"                                                                  \
    "varying vec2 v_texcoord;\n"                                                                            \
    "void main()\n"                                                                                         \
    "{\n"                                                                                                   \
    "    gl_Position = kq_matrix_mvp * kq_vertex_position;\n"

// The matrix uniform stands before VQ_QUAD_VS_BEGIN because that macro opens main and leaves it
// open, and a uniform cannot be declared inside a function. The lines after the macro finish the
// body. The 1.0 in the last component lets the matrix's translation act on the coordinates; with
// 0.0 the picture could not scroll.
const char kSlideVS[] = VQ_PRECISION
    "uniform mat4 kq_matrix_texture[1];\n" VQ_QUAD_VS_BEGIN
    "    v_texcoord = (kq_matrix_texture[0] * vec4(kq_vertex_texcoord, 0.0, 1.0)).xy;\n"
    "}\n";

// The current colour multiplies alpha as well as rgb, so it can fade a slide as well as tint it.
const char kSlidePS[] = VQ_PRECISION
    "uniform sampler2D kq_texture_bind[1];\n"
    "uniform vec4 kq_color_value;\n"
    "varying vec2 v_texcoord;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = texture2D(kq_texture_bind[0], v_texcoord) * kq_color_value;\n"
    "}\n";

// A quad with its texture coordinates: the dynamic lightmap's and the post chain's passes.
const char kQuadVS[] = VQ_PRECISION VQ_QUAD_VS_BEGIN
    "    v_texcoord = kq_vertex_texcoord;\n"
    "}\n";

// The dynamic lightmap: each texel of the 32 x 32 quad is a view-space normal (the avatar
// looks it up by its normal's x and y); the six fills and the irradiance terms light it.
const char kLightmapPS[] = VQ_PRECISION
    "uniform mat4 vq_matrix_modelview;\n"
    "uniform vec4 vq_light_direction_fill[6];\n"
    "uniform vec4 vq_light_color_fill[6];\n"
    "uniform float vq_light_coeff_irradiance[6];\n"
    "uniform vec4 vq_light_color_irradiance[6];\n"
    "varying vec2 v_texcoord;\n"
    "void main()\n"
    "{\n"
    "    vec2 xy = v_texcoord * 2.0 - 1.0;\n"
    "    vec3 n = vec3(xy, sqrt(max(1.0 - dot(xy, xy), 0.0)));\n"
    "    vec3 light = vec3(0.0);\n"
    "    for (int i = 0; i < 6; ++i)\n"
    "    {\n"
    "        vec3 d = normalize((vq_matrix_modelview * vec4(vq_light_direction_fill[i].xyz, 0.0)).xyz + 1e-6);\n"
    "        light += max(dot(n, -d), 0.0) * vq_light_color_fill[i].rgb;\n"
    "        light += vq_light_coeff_irradiance[i] * vq_light_color_irradiance[i].rgb;\n"
    "    }\n"
    "    gl_FragColor = vec4(light, 1.0);\n"
    "}\n";

// The scene target brought down to a blur target: only what passes the bloom threshold.
const char kDownsamplePS[] = VQ_PRECISION
    "uniform sampler2D kq_texture_bind[1];\n"
    "uniform float vq_bloom_threshold;\n"
    "varying vec2 v_texcoord;\n"
    "void main()\n"
    "{\n"
    "    vec3 c = texture2D(kq_texture_bind[0], v_texcoord).rgb;\n"
    "    float t = clamp(vq_bloom_threshold, 0.0, 0.99);\n"
    "    gl_FragColor = vec4(max(c - vec3(t), vec3(0.0)) / (1.0 - t), 1.0);\n"
    "}\n";

// Five taps along the pass's texel offsets (one texel in xy, two in zw).
const char kBlurPS[] = VQ_PRECISION
    "uniform sampler2D kq_texture_bind[1];\n"
    "uniform vec4 vq_blur_texel_offset;\n"
    "varying vec2 v_texcoord;\n"
    "void main()\n"
    "{\n"
    "    vec2 one = vq_blur_texel_offset.xy;\n"
    "    vec2 two = vq_blur_texel_offset.zw;\n"
    "    vec4 c = texture2D(kq_texture_bind[0], v_texcoord) * 0.375;\n"
    "    c += (texture2D(kq_texture_bind[0], v_texcoord + one) + texture2D(kq_texture_bind[0], v_texcoord - one)) * 0.25;\n"
    "    c += (texture2D(kq_texture_bind[0], v_texcoord + two) + texture2D(kq_texture_bind[0], v_texcoord - two)) * 0.0625;\n"
    "    gl_FragColor = c;\n"
    "}\n";

// The scene (unit 0) with the blurred highlights (unit 1) added while bloom is on.
const char kComposePS[] = VQ_PRECISION
    "uniform sampler2D kq_texture_bind[2];\n"
    "uniform bool vq_bloom_enabled;\n"
    "varying vec2 v_texcoord;\n"
    "void main()\n"
    "{\n"
    "    vec4 c = texture2D(kq_texture_bind[0], v_texcoord);\n"
    "    if (vq_bloom_enabled)\n"
    "        c.rgb += texture2D(kq_texture_bind[1], v_texcoord).rgb;\n"
    "    gl_FragColor = vec4(min(c.rgb, vec3(1.0)), c.a);\n"
    "}\n";

#undef VQ_QUAD_VS_BEGIN
#undef VQ_PRECISION

using Core::kqName;

// Callers test the result for null, and hold a reference that they either hand on or release.
template <class T> T* make()
{
    return static_cast<T*>(T::instantiateFromPool(nullptr));
}

// Names a shader by library and object name instead of pointing at it. The "blur" program of
// "Venue", for example, gets the handles (Venue, postVS) and (Venue, blurPS), which match the
// names the shaders are appended under in writeLibrary.
Core::kqHandle handleOf(const char* library, const char* name)
{
    return Core::kqHandle(Core::kqHandleName(kqName(library), kqName(name)));
}

// Builds the directory in memory, shaders first and then programs, and saves it in one go. After
// the directory exists, a failure only clears ok and the loops run on, so the releases below still
// happen; nothing is saved once ok is false. The error must not be null, as it is written without
// a test.
bool writeLibrary(const ShaderLibrarySource& source, const std::string& enginePath, std::string* error)
{
    Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
    if (!d)
        return *error = enginePath + ": out of memory", false;
    bool ok = true;
    for (const ShaderSource& s : source.shaders)
    {
        auto* info = make<kqShaderBufferInfo>();
        auto* buffer = make<Gfx::kqShaderBuffer>();
        // Once ok is false, the short circuit skips setData for the remaining shaders. The length
        // is strlen's, so the closing zero is not counted.
        ok = ok && info && buffer &&
             buffer->setData(Gfx::KQ_GFX_PLATFORM_ZORVA, Gfx::KQ_GFX_SHADER_TYPE(s.type), s.text,
                             uint32_t(std::strlen(s.text))) == Core::kSuccess;
        if (info && buffer)
        {
            info->_shaderBuffer = buffer; // the info's reference
            // The info now owns this reference; clearing the pointer keeps the release below from
            // dropping it a second time.
            buffer = nullptr;
            // The info is released a few lines down but saved later from the directory, so this
            // relies on the directory keeping a reference of its own.
            d->appendNamedObject(info, kqName(s.name));
        }
        // Still set only when the info could not be made and nobody took the buffer over.
        if (buffer)
            buffer->release();
        if (info)
            info->release();
    }
    for (const ShaderProgramSource& p : source.programs)
    {
        auto* program = make<kqShaderProgramInfo>();
        if (!program)
        {
            ok = false;
            continue;
        }
        // Either shader name may be null, and that stage is then left as the new program has it.
        // The fixed-function rows use this: their programs name a pixel shader and no vertex
        // shader.
        if (p.pixel)
        {
            auto* pixel = make<Attrs::kqPlatformPixelShaderAttr>();
            if (pixel)
                pixel->_shaderBufferHandle = handleOf(source.library, p.pixel);
            // Hands the attribute's reference to the program, which is why no release follows,
            // unlike for the program itself.
            program->_pixelShader = pixel;
            ok = ok && pixel;
        }
        if (p.vertex)
        {
            auto* vertex = make<Attrs::kqPlatformVertexShaderAttr>();
            if (vertex)
                vertex->_shaderBufferHandle = handleOf(source.library, p.vertex);
            program->_vertexShader = vertex;
            ok = ok && vertex;
        }
        // Appended even when one of its attributes could not be made; ok is false by then, so such
        // a program never reaches a file.
        d->appendNamedObject(program, kqName(p.name));
        program->release();
    }
    std::string why;
    // Writes only if every object was made. The reason stays empty when the failure came before
    // the write, and the general message below is used instead.
    ok = ok && Core::kqKQZWriteFile(d, enginePath.c_str(), Core::kqKQZ::kPlatformThis, Core::kqKQZSaveOptions{},
                                    why) == Core::kSuccess;
    // Released only after the write, which reads from it, and on success and failure alike.
    d->release();
    if (!ok)
        *error = enginePath + ": " + (why.empty() ? std::string("the library cannot be made") : why);
    return ok;
}

} // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Each library has two rows, one with programs and one for the fixed-function
// pipeline (the flag after the name); as the library names repeat, only that flag tells them apart
// when the path is made. A shader's number is its type, 1 for the vertex and 0 for the pixel
// shaders. kQuadVS serves two libraries, as lightmapVS and as postVS. The fixed-function "Slide"
// row is empty on purpose: the loops do nothing and a directory without objects is saved.
const std::vector<ShaderLibrarySource>& shaderLibrarySources()
{
    static const std::vector<ShaderLibrarySource> sources = {
        {"Avatar", false,
         {{"avatarVS", 1, kAvatarVS}, {"avatarPS", 0, kAvatarPS}, {"lightmapVS", 1, kQuadVS}, {"lightmapPS", 0, kLightmapPS}},
         {{"avatar", "avatarVS", "avatarPS"}, {"lightmap", "lightmapVS", "lightmapPS"}}},
        {"Slide", false, {{"slideVS", 1, kSlideVS}, {"slidePS", 0, kSlidePS}}, {{"slide", "slideVS", "slidePS"}}},
        // The post chain draws the venue's scene target: its programs live with the venue's.
        {"Venue", false,
         {{"venueVS", 1, kVenueVS}, {"venuePS", 0, kVenuePS}, {"postVS", 1, kQuadVS}, {"downsamplePS", 0, kDownsamplePS},
          {"blurPS", 0, kBlurPS}, {"composePS", 0, kComposePS}},
         {{"venue", "venueVS", "venuePS"}, {"downsample", "postVS", "downsamplePS"}, {"blur", "postVS", "blurPS"},
          {"compose", "postVS", "composePS"}}},
        // Without programs the looks are the fixed-function objects the render system
        // registers by these names; the slides draw with the fixed pipeline as it is.
        {"Avatar", true, {{"avatarPS", 0, "//EntryPoint avatarPS\n"}}, {{"avatar", nullptr, "avatarPS"}}},
        {"Slide", true, {}, {}},
        {"Venue", true, {{"venuePS", 0, "//EntryPoint venuePS\n"}}, {{"venue", nullptr, "venuePS"}}},
    };
    return sources;
}

// Writes the rows in table order and returns at the first failure, leaving the files saved before
// it in place. Unlike writeLibrary it accepts a null error, which is why the reason is collected
// in a local string first.
bool writeShaderLibraries(const std::filesystem::path& dataRoot, const std::filesystem::path& appFolder,
                          std::string* error)
{
    namespace fs = std::filesystem;
    // Has to come before writeLibrary, which makes objects of the library classes.
    ShaderManager::registerLibraryClasses();
    // A folder that already exists is no error; a failure to create it arrives as a
    // filesystem_error exception, not through the return value.
    fs::create_directories(dataRoot / ShaderService::kFolder);
    std::string why;
    for (const ShaderLibrarySource& source : shaderLibrarySources())
    {
        const fs::path file = dataRoot / ShaderService::libraryPath(source.library, source.fixedFunction);
        // The engine's writer gets the path relative to the app folder: with the app in /app and
        // the data in /app/data, it starts with "data/". The same relative path opens the error
        // message.
        if (!writeLibrary(source, fs::relative(file, appFolder).string(), &why))
        {
            if (error)
                *error = why;
            return false;
        }
    }
    return true;
}

} // namespace Vyx::Game::Content

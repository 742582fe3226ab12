/*
 * Builds a small Ogg Vorbis file in memory and writes tagged copies of it to disk. silentOgg
 * encodes 1024 zero samples and returns the bytes, which a test can reuse for many files.
 * writeTaggedOgg writes those bytes to a path first, then reopens the file through TagLib to set
 * its fields.
 */
#pragma once
// Test media: a short silent Ogg Vorbis file (libvorbisenc), copied and tagged through TagLib.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>
#include <vorbis/vorbisenc.h>

namespace mediatest
{

inline std::vector<uint8_t> silentOgg()
{
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // An encoder that cannot be set up gives an empty vector, which callers have to check for.
    if (vorbis_encode_init_vbr(&vi, 1, 44100, 0.0f) != 0)
        return out;
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1);
    ogg_packet header, comments, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    auto take = [&out](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    // Flushing forces the three header packets out now, since Vorbis audio has to begin on a fresh
    // page.
    while (ogg_stream_flush(&os, &page))
        take(page);
    float** buffer = vorbis_analysis_buffer(&vd, 1024);
    for (int i = 0; i < 1024; ++i)
        buffer[0][i] = 0.0f;
    vorbis_analysis_wrote(&vd, 1024);
    // A count of zero marks the end of the input; without it the last packet would not carry the
    // end-of-stream flag the loop below stops on.
    vorbis_analysis_wrote(&vd, 0);
    ogg_packet packet;
    bool end = false;
    while (!end && vorbis_analysis_blockout(&vd, &vb) == 1)
    {
        // No packet is taken here because the bitrate manager hands them out in the calls below.
        vorbis_analysis(&vb, nullptr);
        vorbis_bitrate_addblock(&vb);
        while (vorbis_bitrate_flushpacket(&vd, &packet))
        {
            ogg_stream_packetin(&os, &packet);
            while (ogg_stream_pageout(&os, &page))
            {
                take(page);
                if (ogg_page_eos(&page))
                    end = true;
            }
        }
    }
    // Writes out whatever pageout was still holding back for a fuller page.
    while (ogg_stream_flush(&os, &page))
        take(page);
    ogg_stream_clear(&os);
    // Freed in reverse order of setup: the block refers to the dsp state, and that to the info,
    // which goes last.
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// Writes the file and tags it: the artist, then the given comment fields (PLAYCOUNT, ...).
inline bool writeTaggedOgg(const std::string& path, const std::vector<uint8_t>& ogg, const std::string& artist,
                           const std::map<std::string, std::string>& fields)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool whole = std::fwrite(ogg.data(), 1, ogg.size(), f) == ogg.size();
    // Closed before TagLib opens the path, so that it finds all bytes on disk.
    std::fclose(f);
    if (!whole)
        return false;
    // The false skips reading the audio properties, which tagging does not need.
    TagLib::FileRef ref(path.c_str(), false);
    if (ref.isNull())
        return false;
    // Starts from the fields already there, as setProperties replaces the whole set. The given
    // fields come after the artist, so an "ARTIST" key among them would win.
    TagLib::PropertyMap map = ref.file()->properties();
    if (!artist.empty())
        map.replace("ARTIST", TagLib::StringList(TagLib::String(artist, TagLib::String::UTF8)));
    for (const auto& [key, value] : fields)
        map.replace(key, TagLib::StringList(TagLib::String(value, TagLib::String::UTF8)));
    // Changes the tag in memory only; save writes it to the file.
    ref.file()->setProperties(map);
    return ref.save();
}

} // namespace mediatest

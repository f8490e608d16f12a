// Volume files and DDS tables, and the channel reader that tells them from pictures by their
// first bytes, on the input written to a temporary file. The volume header is read alone too. A volume read holds
// exactly the texels its header claims, which its file holds.
#include "fuzz_support.h"

#include "media/channel_file.h"
#include "media/dds_file.h"
#include "media/volume_file.h"

#include <cstdint>
#include <string>

static void check_texels(const Texels& texels, size_t file_size, const char* what) {
    const size_t bytes = static_cast<size_t>(texels.width) * texels.height *
                         std::max(texels.depth, 1) * texels.components * (texels.floats ? 4 : 1);
    fuzz_check(texels.bytes.size() == bytes, std::string(what) + ": texels of another size");
    fuzz_check(texels.components >= 1 && texels.components <= 4,
               std::string(what) + ": components outside 1..4");
    if (texels.depth > 0 && !texels.cube)
        fuzz_check(texels.bytes.size() + kVolumeHeaderSize <= file_size,
                   std::string(what) + ": more texels than the file holds");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= static_cast<size_t>(kVolumeHeaderSize)) {
        Texels header;
        std::string error;
        if (read_volume_header(data, static_cast<long long>(size), &header, &error)) {
            fuzz_check(header.width >= 1 && header.height >= 1 && header.depth >= 1 &&
                           header.width <= kMaxVolumeSide && header.height <= kMaxVolumeSide &&
                           header.depth <= kMaxVolumeSide,
                       "a volume's size outside 1..2048");
            fuzz_check(header.bytes.empty(), "the header read texels");
        }
    }
    Texels table;
    std::string refusal;
    if (read_dds_bytes(data, size, &table, &refusal)) check_texels(table, size, "DDS table");
    else fuzz_check(!refusal.empty(), "a DDS table refused without saying why");
    const std::string folder = make_fuzz_folder();
    const std::string path = folder + "/channel";
    write_fuzz_file(path, std::string(reinterpret_cast<const char*>(data), size));
    Texels texels;
    std::string error;
    if (read_volume(path, &texels, &error)) check_texels(texels, size, "volume");
    else fuzz_check(!error.empty(), "a volume refused without saying why");
    file_kind(path);
    Texels channel;
    if (read_channel_file(path, &channel, &error)) check_texels(channel, size, "channel");
    else fuzz_check(!error.empty(), "a channel refused without saying why");
    remove_fuzz_folder(folder);
    return 0;
}

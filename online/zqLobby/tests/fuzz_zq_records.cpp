// Reply bytes into every result record of the lobby services. The first input byte picks the
// record; the rest is the reply, read into up to three records in a row (as a task's reply
// reader walks an array), so a record that consumes too little or too much shows.
#include <cstdint>
#include <cstring>

#include "online/zqCore/zqCore.h"
#include "online/zqLobby/zqContentStreaming/zqContentRecords.h"
#include "online/zqLobby/zqFriends/zqFriends.h"
#include "online/zqLobby/zqLSGServices/zqBandwidthTestClient.h"
#include "online/zqLobby/zqMatchMaking/zqMatchMaking.h"
#include "online/zqLobby/zqMessaging/zqMessaging.h"
#include "online/zqLobby/zqStats/zqStats.h"
#include "online/zqLobby/zqStorage/zqStorageRecords.h"
#include "online/zqLobby/zqTeams/zqTeams.h"
#include "online/zqLobby/zqTitleUtilities/zqTitleUtilities.h"

namespace {
template <typename T> void readThree(const zqReference<zqByteBuffer>& b)
{
    T records[3];
    for (T& r : records)
        if (!r.deserialize(b))
            return;
}

// Records over a caller buffer: a small one, so long Blobs are cut.
template <typename T> void readIntoBuffers(const zqReference<zqByteBuffer>& b)
{
    uint8_t buffers[3][16];
    for (auto& buffer : buffers)
    {
        T r(buffer, sizeof buffer);
        if (!r.deserialize(b))
            return;
    }
}

using Reader = void (*)(const zqReference<zqByteBuffer>&);
const Reader kReaders[] = {
    readThree<zqStatsInfo>,          readIntoBuffers<zqFileData>,  readIntoBuffers<zqFileDataWithID>,
    readThree<zqFileInfo>,           readThree<zqFileID>,          readThree<zqTag>,
    readThree<zqFileTags>,           readThree<zqFileMetaData>,    readThree<zqURL>,
    readThree<zqQuotaUsage>,         readThree<zqFileStatsInfo>,   readThree<zqMailHeader>,
    readIntoBuffers<zqMail>,         readThree<zqNotification>,    readThree<zqChannelInfo>,
    readThree<zqChannelMember>,      readThree<zqFriendInfo>,      readThree<zqFriendProposal>,
    readThree<zqFriendGroupName>,    readIntoBuffers<zqRichPresenceInfo>, readThree<zqCounterValue>,
    readThree<zqFacebookIsRegistered>, readThree<zqGroupCount>,    readThree<zqGroupID>,
    readThree<zqLink>,               readThree<zqVerifyString>,    readThree<zqTitleStats>,
    readThree<zqTimeStamp>,          readThree<zqUserOnlineStatus>, readThree<zqTwitterIsRegistered>,
    readThree<zqRatingStatsInfo>,    readThree<zqTeamInfo>,        readThree<zqTeamMember>,
    readThree<zqTeamMembership>,     readThree<zqTeamProposal>,    readThree<zqMatchMakingInfo>,
    readThree<zqPerformanceValue>,   readThree<zqSessionInvite>,   readThree<zqSessionID>,
};
constexpr size_t kReaderCount = sizeof kReaders / sizeof kReaders[0];
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zqCore::init(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 70000)
        return 0;
    const size_t kind = data[0];
    if (kind == kReaderCount)
    {
        // The bandwidth results: 20 raw bytes.
        zqBandwidthTestResults r;
        if (size - 1 >= ZQ_BANDWIDTH_RESULTS_SIZE)
            r.deserialize(data + 1, uint32_t(size - 1));
        return 0;
    }
    if (kind > kReaderCount)
        return 0;
    zqReference<zqByteBuffer> b(new zqByteBuffer(data + 1, uint32_t(size - 1)));
    kReaders[kind](b);
    return 0;
}

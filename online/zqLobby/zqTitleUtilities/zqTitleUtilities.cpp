/*
 * Builds the requests of four small lobby services and reads some of their replies. Each call
 * hands zqSendServiceRequest a lambda that writes the header and then the arguments in wire order;
 * a false from the lambda means the request could not be built. Where a reply carries records, the
 * caller's own objects are passed along to be filled, so they must live until the task is done.
 * The lambdas capture by reference and some use buffers freed right after the call, so they must
 * run before zqSendServiceRequest returns.
 */
#include "online/zqLobby/zqTitleUtilities/zqTitleUtilities.h"

#include <cstring>

#include "online/zqLobby/zqFriends/zqFriends.h"
#include "online/zqLobby/zqRemoteTaskManager/zqServiceRequest.h"

namespace {
// Log channel for the title utilities calls. verifyString and recordEvent pass nullptr instead and
// write their own warning, which includes the text.
const char* const kChannel = "title utilities";

bool header(zqByteBuffer& b, uint8_t service, uint8_t task)
{
    return zqTaskRequestBuffer::writeTaskHeader(b, service, task);
}
} // namespace

bool zqVerifyString::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    // Starts as a non-zero verdict, so a failed read can never count as verified. A reply of 0
    // verifies; a reply of 7 is read successfully but gives m_verified false.
    uint32_t verdict = 1;
    const bool ok = buffer->read(verdict);
    m_verified = ok && verdict == 0;
    return ok;
}

zqRatingInfo::zqRatingInfo(uint64_t entityID, uint8_t rating) : m_entityID(entityID), m_rating(rating)
{
    // The member already holds the raw value here. The warning prints the argument, so 11 is
    // reported as 11 while 10 is stored.
    if (rating > 10)
    {
        ZQ_LOG_WARN("rating info", "zqRatingInfo.rating must be between 0 and 10 inclusive (%d found)", int(rating));
        m_rating = 10;
    }
}

bool zqRatingStatsInfo::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    // The base fields come first, in the same order as in serialize; a change to one has to be
    // made in the other. A failed read stops the chain, leaving earlier fields filled and later
    // ones as they were.
    return zqStatsInfo::deserialize(buffer) && buffer->read(m_ratingID) &&
           buffer->readString(m_text, ZQ_RATING_TEXT_SIZE) && buffer->read(m_valueA) && buffer->read(m_valueB);
}

bool zqRatingStatsInfo::serialize(zqByteBuffer& buffer) const
{
    return zqStatsInfo::serialize(buffer) && buffer.write(m_ratingID) &&
           buffer.writeString(m_text, ZQ_RATING_TEXT_SIZE) && buffer.write(m_valueA) && buffer.write(m_valueB);
}

void zqTitleUtilities::verifyString(zqReference<zqRemoteTask>& task, const char* text, uint32_t size,
                                    zqVerifyString* result)
{
    // On failure the text is logged with a length from strnlen, because it may have no terminator
    // within size bytes; a null text is logged as an empty string.
    if (!zqSendServiceRequest(
            ZQ_SERVICE_CALL(m_manager, nullptr), task,
            [&](zqByteBuffer& b) {
                // Null is tested before the header is written, so a missing text fails without
                // starting a request body. The size limit counts the terminator: 4 lets three
                // characters through.
                return text && header(b, ZQ_SERVICE_TITLE_UTILITIES, 1) && b.writeString(text, size);
            },
            result, 1))
        ZQ_LOG_WARN(kChannel, "Failed to write string %.*s into buffer", int(text ? strnlen(text, size) : 0),
                    text ? text : "");
}

void zqTitleUtilities::getTitleStats(zqReference<zqRemoteTask>& task, zqTitleStats* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_TITLE_UTILITIES, 2); }, result, 1);
}

void zqTitleUtilities::recordEvent(zqReference<zqRemoteTask>& task, const char* text, uint32_t size, uint32_t value)
{
    if (!zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, nullptr), task, [&](zqByteBuffer& b) {
            // The value follows the string on the wire. The && chain gives up at the first write
            // that fails, so a partly written request is reported as failed.
            return text && header(b, ZQ_SERVICE_TITLE_UTILITIES, 3) && b.writeString(text, size) && b.write(value);
        }))
        ZQ_LOG_WARN(kChannel, "Failed to write string %.*s into buffer", int(text ? strnlen(text, size) : 0),
                    text ? text : "");
}

void zqTitleUtilities::recordBinaryEvent(zqReference<zqRemoteTask>& task, const void* data, uint32_t size,
                                         uint32_t value)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        // Blob first, then value. Null data with a non-zero size fails in writeBlob, and the
        // caller ends up without a task.
        return header(b, ZQ_SERVICE_TITLE_UTILITIES, 5) && b.writeBlob(data, size) && b.write(value);
    });
}

void zqTitleUtilities::getServerTime(zqReference<zqRemoteTask>& task, zqTimeStamp* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_TITLE_UTILITIES, 6); }, result, 1);
}

void zqTitleUtilities::areUsersOnline(zqReference<zqRemoteTask>& task, zqUserOnlineStatus* users, uint32_t count)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) {
            // A null array is an error only if elements are promised. With count 0 the request is
            // just the header, which is valid.
            if (count && !users)
                return false;
            bool ok = header(b, ZQ_SERVICE_TITLE_UTILITIES, 7);
            // Only the ids are sent. The same array is passed as the result space below, so the
            // replies overwrite both id and online flag.
            for (uint32_t i = 0; ok && i < count; ++i)
                ok = b.write(users[i].m_userID);
            return ok;
        },
        users, count);
}

void zqTwitter::registerAccount(zqReference<zqRemoteTask>& task, const char* accountName, const char* password)
{
    // Cleared before the checks, so an early return leaves an empty reference instead of a task
    // from an earlier call.
    task = nullptr;
    // The encryption check comes before any buffer is built, so on an unencrypted lobby the
    // password is never written into a request.
    if (!accountName || !password || !zqRequireEncryptedLobby(m_manager, "twitter", __func__))
        return;
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, "twitter"), task, [&](zqByteBuffer& b) {
        // Both limits count the terminator: up to 1023 characters of the name and 63 of the
        // password go out.
        return header(b, ZQ_SERVICE_TWITTER, 1) && b.writeString(accountName, 1024) && b.writeString(password, 64);
    });
}

void zqTwitter::post(zqReference<zqRemoteTask>& task, const char* message)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, "twitter"), task, [&](zqByteBuffer& b) {
        // A limit of 140 leaves room for 139 characters and the terminator; a post of 150
        // characters is cut to its first 139.
        return message && header(b, ZQ_SERVICE_TWITTER, 2) && b.writeString(message, 140);
    });
}

void zqTwitter::unregisterAccount(zqReference<zqRemoteTask>& task)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, "twitter"), task,
                         [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_TWITTER, 3); });
}

void zqTwitter::isRegistered(zqReference<zqRemoteTask>& task, zqTwitterIsRegistered* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, "twitter"), task, [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_TWITTER, 4); },
        result, 1);
}

void zqVoteRank::submitRating(zqReference<zqRemoteTask>& task, const zqRatingInfo* ratings, uint32_t count)
{
    // Reports the excess but does not return, so 21 ratings still go out in one request.
    ZQ_ASSERT(ZQ_MAX_NUM_VOTES >= count, "Max Vote Submission Exceeded\n");
    // Vote rank has no log channel of its own: a failed launch shows only in the task.
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, nullptr), task, [&](zqByteBuffer& b) {
        if (count && !ratings)
            return false;
        bool ok = header(b, ZQ_SERVICE_VOTE_RANK, 1);
        // Ratings are written back to back with no count in front. The first failed write ends the
        // loop and fails the whole request.
        for (uint32_t i = 0; ok && i < count; ++i)
            ok = ratings[i].serialize(b);
        return ok;
    });
}

void zqApplePushNotification::setDeviceToken(zqReference<zqRemoteTask>& task, const char* token, uint32_t length)
{
    task = nullptr;
    // UINT32_MAX is refused because length + 1, passed below as a 32-bit limit, would wrap to 0.
    if (!token || length == UINT32_MAX)
        return;
    // The caller's text is read only up to its length: one byte more used to be read.
    char* copy = static_cast<char*>(zqMemory::allocate(size_t(length) + 1));
    if (!copy)
        return;
    // The source need not be terminated; the zero added after it lets writeString treat the copy
    // as an ordinary string.
    memcpy(copy, token, length);
    copy[length] = 0;
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, "applepushnotifications"), task, [&](zqByteBuffer& b) {
        // The limit is length + 1 so that the terminator does not cost a character. For "tok" with
        // length 3 the limit is 4 and all three characters are sent.
        return header(b, ZQ_SERVICE_PUSH_NOTIFICATION, 1) && b.writeString(copy, length + 1);
    });
    // The copy can go at once because the lambda has already written it into the request, whether
    // or not the send succeeded.
    zqMemory::deallocate(copy);
}

void zqApplePushNotification::sendPushNotification(zqReference<zqRemoteTask>& task, const char* message,
                                                   const uint64_t* userIDs, uint32_t count)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, "applepushnotifications"), task, [&](zqByteBuffer& b) {
        // At most 254 characters of the message are sent. The id array is written even when it is
        // empty, so the request keeps its array header.
        return message && header(b, ZQ_SERVICE_PUSH_NOTIFICATION, 2) && b.writeString(message, 255) &&
               zqWriteIDArray(b, userIDs, count);
    });
}

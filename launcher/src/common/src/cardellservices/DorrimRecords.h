#pragma once
// The reflected records of the hosted-server (Dorrim) answers: worlds with their players and
// slots, the live players of a world, pending invitations and payments subscriptions.
//
// Fields are registered in declaration order under the JSON keys shown; no key is required and an
// absent one leaves the default (empty text, 0, false, empty list, no value). States, permissions
// and statuses stay plain texts as the service sends them. "daysLeft" is the only signed number.
#include "cardellservices/HeldRecord.h"

#include "utils/reflection/Reflection.h"

#include <optional>
#include <string>
#include <vector>

namespace io::cardellservices {

struct DorrimPlayer {
    std::string uuid = REFLECT(uuid, "uuid");
    std::optional<std::string> name = REFLECT(name, "name");
    bool accepted = REFLECT(accepted, "accepted");
    bool online = REFLECT(online, "online");
    std::string permission = REFLECT(permission, "permission");
};

struct DorrimWorldSlot {
    std::string options = REFLECT(options, "options");
    unsigned long slotId = REFLECT(slotId, "slotId");
};

struct DorrimWorld {
    unsigned long id = REFLECT(id, "id");
    std::string remoteSubscriptionId = REFLECT(remoteSubscriptionId, "remoteSubscriptionId");
    std::optional<std::string> owner = REFLECT(owner, "owner");
    std::string ownerUUID = REFLECT(ownerUUID, "ownerUUID");
    std::string name = REFLECT(name, "name");
    std::optional<std::string> motd = REFLECT(motd, "motd");
    std::string defaultPermission = REFLECT(defaultPermission, "defaultPermission");
    std::string state = REFLECT(state, "state");
    long daysLeft = REFLECT(daysLeft, "daysLeft");
    bool expired = REFLECT(expired, "expired");
    bool expiredTrial = REFLECT(expiredTrial, "expiredTrial");
    bool gracePeriod = REFLECT(gracePeriod, "gracePeriod");
    std::string worldType = REFLECT(worldType, "worldType");
    std::optional<std::vector<DorrimPlayer>> players = REFLECT_HOLDING(players, "players", DorrimPlayer);
    unsigned long maxPlayers = REFLECT(maxPlayers, "maxPlayers");
    std::optional<std::string> minigameName = REFLECT(minigameName, "minigameName");
    std::optional<unsigned long> minigameId = REFLECT(minigameId, "minigameId");
    std::optional<std::string> minigameImage = REFLECT(minigameImage, "minigameImage");
    unsigned long activeSlot = REFLECT(activeSlot, "activeSlot");
    std::optional<std::vector<DorrimWorldSlot>> slots = REFLECT_HOLDING(slots, "slots", DorrimWorldSlot);
    bool member = REFLECT(member, "member");
    unsigned long clubId = REFLECT(clubId, "clubId");
    std::optional<std::string> subscriptionRefreshStatus =
        REFLECT(subscriptionRefreshStatus, "subscriptionRefreshStatus");
    std::optional<unsigned long> parentWorldId = REFLECT(parentWorldId, "parentWorldId");
    std::optional<std::string> parentWorldName = REFLECT(parentWorldName, "parentWorldName");
};

struct DorrimWorldPlayerList {
    unsigned long id = REFLECT(id, "id");
    std::vector<DorrimPlayer> players = REFLECT_HOLDING(players, "players", DorrimPlayer);
    bool full = REFLECT(full, "full");
};

struct DorrimInvite {
    std::string invitationId = REFLECT(invitationId, "invitationId");
    std::string worldName = REFLECT(worldName, "worldName");
    std::optional<std::string> worldDescription = REFLECT(worldDescription, "worldDescription");
    std::string worldOwnerName = REFLECT(worldOwnerName, "worldOwnerName");
    std::string worldOwnerUUID = REFLECT(worldOwnerUUID, "worldOwnerUUID");
    unsigned long date = REFLECT(date, "date");
};

struct DorrimSubscription {
    std::string id = REFLECT(id, "id");
    std::string store = REFLECT(store, "store");
    std::string status = REFLECT(status, "status");
    std::optional<std::string> friendlyId = REFLECT(friendlyId, "friendlyId");
    std::optional<DorrimWorld> world = REFLECT_HOLDING(world, "world", DorrimWorld);
};

}  // namespace io::cardellservices

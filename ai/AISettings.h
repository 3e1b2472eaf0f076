#pragma once
// The settings records of an enemy fighter (AIController), with their defaults. A fighter's scene
// object may override any of them.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace hp {

// Which tactics the fighter uses.
struct AIBehaviourSettings {
    bool IsApproachingUsingCovers = true;
    bool IsFightingUsingCovers = true;
    bool IsRetreatingUsingCovers = true;
    bool CanFire = true;
    bool OnlyFireWhenSeen = false;  // fire only while the main camera shows the fighter
};

// The spread radius of the fire point: Min at MinDistance from the enemy, growing linearly to Max
// at MaxDistance.
struct AITargetRadius {
    float Min = 0;
    float Max = 1;
    float MinDistance = 3;
    float MaxDistance = 20;
};

struct AIFightingSettings {
    float MinHealth = 40;         // at or below this (with an enemy) the fighter is retreating
    float ReloadFraction = 0.3f;  // the gun is ready while this share of its clip is left
    float ReactionTime = 0.3f;    // seconds from noticing to fighting; also the aim resampling interval
    int32_t WeaponToUse = 2;      // the weapon number requested while fighting
    AITargetRadius TargetRadius;
};

// Distances to the enemy and to friends, world units.
struct AICharacterDistanceSettings {
    float MinRetreat = 40;      // retreat points start this far from the enemy
    float MinPassing = 6;       // a path to a cover keeps this far from the enemy
    float MinFriend = 4;        // a point this near a friend's goal is too close to friends
    float MaxWalkingFight = 6;  // the free approach walks until this far from the enemy
    float MaxApproach = 12;     // without fighting from covers, the open approach starts this near
    float MinEnemy = 3;         // no cover or approach point lies nearer the enemy
};

// Cover search limits.
struct AICoverSettings {
    float MinCoverToEnemyDistance = 6;
    float MaxDistance = 50;        // search radius, and the farthest first cover
    float MaxSwitchDistance = 30;  // the farthest new cover when already in one
    float MinSwitchDistance = 4;   // the nearest new cover when already in one
    float MaxLowAngle = 60;        // degrees
    float MaxTallAngle = 40;       // degrees
};

struct AIViewSettings {
    float FieldOfView = 160;  // the full angle of the view cone, degrees
    float SightDistance = 20;
    float NoticeDistance = 6;
    float CommunicationDistance = 12;
};

// Fire rhythm outside the moving states: bursts of Duration with pauses of Wait.
struct AIBurstSettings {
    float Wait = 0.25f;
    float Duration = 1;
};

// Peek rhythm from a cover: Count peeks, each IntroDuration + Duration + OutroDuration long
// (firing only during Duration), Wait hidden between them.
struct AICoverBurstSettings {
    int32_t Count = 2;
    float Wait = 1.2f;
    float Duration = 0.9f;
    float IntroDuration = 0.35f;
    float OutroDuration = 0.35f;

    float TotalPeekDuration() const { return IntroDuration + Duration + OutroDuration; }
};

template <>
struct StructFields<AIBehaviourSettings> {
    static void Describe(StructBuilder<AIBehaviourSettings>& b) {
        b.Field("IsApproachingUsingCovers", &AIBehaviourSettings::IsApproachingUsingCovers)
            .Field("IsFightingUsingCovers", &AIBehaviourSettings::IsFightingUsingCovers)
            .Field("IsRetreatingUsingCovers", &AIBehaviourSettings::IsRetreatingUsingCovers)
            .Field("CanFire", &AIBehaviourSettings::CanFire)
            .Field("OnlyFireWhenSeen", &AIBehaviourSettings::OnlyFireWhenSeen);
    }
};

template <>
struct StructFields<AITargetRadius> {
    static void Describe(StructBuilder<AITargetRadius>& b) {
        b.Field("Min", &AITargetRadius::Min)
            .Field("Max", &AITargetRadius::Max)
            .Field("MinDistance", &AITargetRadius::MinDistance)
            .Field("MaxDistance", &AITargetRadius::MaxDistance);
    }
};

template <>
struct StructFields<AIFightingSettings> {
    static void Describe(StructBuilder<AIFightingSettings>& b) {
        b.Field("MinHealth", &AIFightingSettings::MinHealth)
            .Field("ReloadFraction", &AIFightingSettings::ReloadFraction)
            .Field("ReactionTime", &AIFightingSettings::ReactionTime)
            .Field("WeaponToUse", &AIFightingSettings::WeaponToUse)
            .Field("TargetRadius", &AIFightingSettings::TargetRadius);
    }
};

template <>
struct StructFields<AICharacterDistanceSettings> {
    static void Describe(StructBuilder<AICharacterDistanceSettings>& b) {
        b.Field("MinRetreat", &AICharacterDistanceSettings::MinRetreat)
            .Field("MinPassing", &AICharacterDistanceSettings::MinPassing)
            .Field("MinFriend", &AICharacterDistanceSettings::MinFriend)
            .Field("MaxWalkingFight", &AICharacterDistanceSettings::MaxWalkingFight)
            .Field("MaxApproach", &AICharacterDistanceSettings::MaxApproach)
            .Field("MinEnemy", &AICharacterDistanceSettings::MinEnemy);
    }
};

template <>
struct StructFields<AICoverSettings> {
    static void Describe(StructBuilder<AICoverSettings>& b) {
        b.Field("MinCoverToEnemyDistance", &AICoverSettings::MinCoverToEnemyDistance)
            .Field("MaxDistance", &AICoverSettings::MaxDistance)
            .Field("MaxSwitchDistance", &AICoverSettings::MaxSwitchDistance)
            .Field("MinSwitchDistance", &AICoverSettings::MinSwitchDistance)
            .Field("MaxLowAngle", &AICoverSettings::MaxLowAngle)
            .Field("MaxTallAngle", &AICoverSettings::MaxTallAngle);
    }
};

template <>
struct StructFields<AIViewSettings> {
    static void Describe(StructBuilder<AIViewSettings>& b) {
        b.Field("FieldOfView", &AIViewSettings::FieldOfView)
            .Field("SightDistance", &AIViewSettings::SightDistance)
            .Field("NoticeDistance", &AIViewSettings::NoticeDistance)
            .Field("CommunicationDistance", &AIViewSettings::CommunicationDistance);
    }
};

template <>
struct StructFields<AIBurstSettings> {
    static void Describe(StructBuilder<AIBurstSettings>& b) {
        b.Field("Wait", &AIBurstSettings::Wait).Field("Duration", &AIBurstSettings::Duration);
    }
};

template <>
struct StructFields<AICoverBurstSettings> {
    static void Describe(StructBuilder<AICoverBurstSettings>& b) {
        b.Field("Count", &AICoverBurstSettings::Count)
            .Field("Wait", &AICoverBurstSettings::Wait)
            .Field("Duration", &AICoverBurstSettings::Duration)
            .Field("IntroDuration", &AICoverBurstSettings::IntroDuration)
            .Field("OutroDuration", &AICoverBurstSettings::OutroDuration);
    }
};

}  // namespace hp

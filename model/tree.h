// The figure's tree: thirteen bodies, each turned by the joint of the same number, hanging
// from the World. kParent is the one statement of the tree: the child lists are wired from it
// and every step that reads a parent's record looks the parent up in it. The passes' body
// orders are not derived from it: dynamics/evaluation.h writes them out body by body, root
// first or leaves first, in orders that parentsComeFirst below makes valid.
#pragma once

constexpr int kJointCount = 13;

// Joint k turns body k.
enum BodyIndex : int {
  kTorso = 0,
  kRightUpperArm = 1,
  kRightLowerArm = 2,
  kRightHand = 3,
  kLeftUpperArm = 4,
  kLeftLowerArm = 5,
  kLeftHand = 6,
  kRightUpperLeg = 7,
  kRightLowerLeg = 8,
  kRightFoot = 9,
  kLeftUpperLeg = 10,
  kLeftLowerLeg = 11,
  kLeftFoot = 12,
};

// The fixed base that carries the Torso; not a body of the model.
constexpr int kWorld = -1;

// The body that each body hangs from. The four chains start at the Torso; within a chain
// each body hangs from the one before it.
constexpr int kParent[kJointCount] = {
    kWorld,                                  // Torso
    kTorso, kRightUpperArm, kRightLowerArm,  // right arm
    kTorso, kLeftUpperArm,  kLeftLowerArm,   // left arm
    kTorso, kRightUpperLeg, kRightLowerLeg,  // right leg
    kTorso, kLeftUpperLeg,  kLeftLowerLeg,   // left leg
};

// Every parent comes before its children, so one pass in increasing body order visits each
// body after its parent, and one in decreasing order each body after all its children.
constexpr bool parentsComeFirst() {
  for (int b = 0; b < kJointCount; ++b) {
    if (kParent[b] >= b) return false;
  }
  return true;
}
static_assert(kParent[kTorso] == kWorld && parentsComeFirst());

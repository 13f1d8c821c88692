/*
 * Builds the built-in thirteen-body figure as a Model. setBody gives each body its mass, inertia,
 * centre of mass and a joint offset along its parent's x axis, and a loop copies the tree and
 * posture constants from humanoid.h. The skin takes each joint's drawn place from the chains of
 * drawn_figure.h. finishModel must come last, once bodies and skin are set, since it derives the
 * child tables, reaches and limit laws from them.
 */
#include "model/humanoid.h"

#include <limits>

#include "model/drawn_figure.h"

namespace {

void setBody(Body& body, double mass, double iyy, double izz, double offsetX) {
  body.rotInertia = {0.01, 0.0, 0.0, iyy, 0.0, izz};
  body.centreOfMass = {0.5, 0.0, 0.0};
  body.mass = mass;
  body.jointFrame = {offsetX, 0.0, 0.0, 1.0};
  body.x = offsetX;
}

}  // namespace

Model humanoidModel() {
  Model model;
  model.name = "humanoid";
  model.gravity = {{0.0, -9.80665, 0.0, 0.0, 0.0, 0.0}};
  model.bodies.resize(kJointCount);
  // clang-format off
  //                                 mass Iyy    Izz    offsetX
  setBody(model.bodies[kTorso],         2.0, 0.33,  0.66,  0.0);
  setBody(model.bodies[kRightUpperArm], 1.0, 0.33,  0.33,  1.0);
  setBody(model.bodies[kRightLowerArm], 1.0, 0.33,  0.33,  1.0);
  setBody(model.bodies[kRightHand],     0.2, 0.066, 0.066, 1.0);
  setBody(model.bodies[kLeftUpperArm],  1.0, 0.33,  0.33,  1.0);
  setBody(model.bodies[kLeftLowerArm],  1.0, 0.33,  0.33,  1.0);
  setBody(model.bodies[kLeftHand],      0.2, 0.33,  0.066, 1.0);
  setBody(model.bodies[kRightUpperLeg], 1.0, 0.33,  0.33,  1.0);
  setBody(model.bodies[kRightLowerLeg], 0.2, 0.33,  0.066, 1.0);
  setBody(model.bodies[kRightFoot],     1.0, 0.33,  0.33,  1.0);
  setBody(model.bodies[kLeftUpperLeg],  1.0, 0.33,  0.33,  1.0);
  setBody(model.bodies[kLeftLowerLeg],  1.0, 0.33,  0.33,  1.0);
  setBody(model.bodies[kLeftFoot],      0.2, 0.33,  0.066, 1.0);
  // clang-format on
  for (int b = 0; b < kJointCount; ++b) {
    Body& body = model.bodies[b];
    body.parent = kParent[b];
    body.damping = kLimbDamping;
    body.target = kPostureTarget[b];
    body.stiffness = kPostureStiffness[b];
    body.gridDamping = b == kTorso;
  }
  // The right and left upper limbs take opposite signs, so Up and Down swing each pair as mirror
  // images; the other bodies keep 0.
  model.bodies[kTorso].limbTorqueSign = 0;
  model.bodies[kRightUpperArm].limbTorqueSign = -1;
  model.bodies[kLeftUpperArm].limbTorqueSign = 1;
  model.bodies[kRightUpperLeg].limbTorqueSign = -1;
  model.bodies[kLeftUpperLeg].limbTorqueSign = 1;
  model.bodies[kTorso].initialAngle = -1.57;
  model.keyTorque = kForcingTorque;
  model.scheme = Scheme::kFigure;
  // Its sprites: each joint where the picture of its parent puts it (the torso's at the pivot).
  model.skin.sprites = true;
  model.skin.drawnX.assign(kJointCount, 0.0);
  model.skin.drawnY.assign(kJointCount, 0.0);
  for (int b = 0; b < kJointCount; ++b) {
    if (const ChainLink* link = linkOf(b)) {
      model.skin.drawnX[b] = link->x;
      model.skin.drawnY[b] = link->y;
    }
  }
  const double none = std::numeric_limits<double>::infinity();
  model.pullMostReaches = none;
  model.pullMostJointRate = none;
  // With sprites set, modelReach measures from the skin's drawn places at scale 1, not from
  // offsetX. keyTorque stays kForcingTorque (100), not pushTorque.
  finishModel(model);
  return model;
}

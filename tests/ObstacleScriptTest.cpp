// Driving vehicles: when each kind drives and how fast, the mission counts of passed trucks
// and autos, and the return to their place when their piece is recycled.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

#include "engine/Registry.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "missions/MissionsPack.h"
#include "objects/ObstacleScript.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "track/GameScript.h"
#include "track/PathObject.h"

namespace {

using engine::GameObject;
using engine::Vec3;
using velmora::CameraScript;
using velmora::GameScript;
using velmora::MissionsPack;
using velmora::ObstacleScript;
using velmora::PathObject;
using Kind = ObstacleScript::Obstacles;
using P = velmora::PlayerController;

// Fixture with one scene and one active track piece. Tests hang vehicles on that piece, set the
// static player, camera and mission values, then step the scene and read back positions and
// counts.
class ObstacleScriptTest : public ::testing::Test {
 protected:
  std::unique_ptr<engine::Scene> scene_;
  // Raw pointer to a component the scene owns. It dangles once TearDown drops the scene, until
  // SetUp points it at the new piece.
  PathObject* piece = nullptr;

  // Also called by hand between table cases, so it must rebuild everything. The count test relies
  // on mission3_Auto being 0 again afterwards.
  void SetUp() override {
    engine::Registry::resetAll();
    scene_ = std::make_unique<engine::Scene>();
    GameObject& p = scene_->create("piece");
    piece = static_cast<PathObject*>(&scene_->add(p, std::make_unique<PathObject>(), "PathObject"));
    piece->activated = true;
    CameraScript::cameraSet = true;
    GameScript::gameSpeed = 4.5f;
  }
  void TearDown() override {
    scene_.reset();
    engine::Registry::resetAll();
  }

  // Places a vehicle under the piece. The piece has not been moved when the tests call this, so
  // local z and world z agree. The kind is assigned before setUpNew, so it is known by the time
  // the new component is set up.
  ObstacleScript* vehicle(Kind k, double z, double yaw = 0) {
    GameObject& o = scene_->create("vehicle", &piece->gameObject());
    o.setLocalPosition(Vec3(15, 0, z));
    o.setLocalRotation(engine::eulerDegrees(0, yaw, 0));
    auto* v = static_cast<ObstacleScript*>(&scene_->add(o, std::make_unique<ObstacleScript>(), "ObstacleScript"));
    v->obstacleType = k;
    scene_->setUpNew();
    return v;
  }
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) scene_->step(engine::Time::kStep);
  }
};

TEST_F(ObstacleScriptTest, EachKindDrivesByItsRuleAndSpeed) {
  struct DriveCase {
    Kind kind;
    double playerZ;  // the vehicle stands at z 1000
    double step;     // its move along +z in one frame
  };
  // The cases sit on each side of a distance limit. Trucks drive at a gap of 375 (1000 - 625) but
  // not at 375.1, and an auto at 225 but not at 225.1. A car drives at 599.9 but not at 600, so
  // its limit is exclusive. A player already past the vehicle does not stop it.
  const DriveCase cases[] = {
      {Kind::TruckJump, 625, 0.9},  {Kind::TruckJump, 624.9, 0},   {Kind::TruckJump, 1200, 0.9},
      {Kind::TruckSlide, 625, 0.9}, {Kind::TruckSlide, 600, 0},    {Kind::Car, 400.1, 3},
      {Kind::Car, 400, 0},          {Kind::Car, 1500, 3},          {Kind::NewsWan, 401, 3},
      {Kind::NewsWan, 0, 0},        {Kind::Bus, 401, 1.5},         {Kind::Bus, 400, 0},
      {Kind::Auto, 775, 1.5},       {Kind::Auto, 774.9, 0},        {Kind::Auto, 2000, 1.5},
  };
  for (const DriveCase& c : cases) {
    // The kind's value indexes the name table, so the names must stay in enumerator order.
    SCOPED_TRACE(std::string(engine::EnumNames<Kind>::names()[static_cast<size_t>(c.kind)]) + " at " +
                 std::to_string(c.playerZ));
    // A fresh scene for each case keeps earlier vehicles out of it. Ending on SetUp leaves a live
    // scene for the framework's own TearDown.
    TearDown();
    SetUp();
    P::playerZ = c.playerZ;
    ObstacleScript* v = vehicle(c.kind, 1000);
    frame();
    EXPECT_NEAR(v->gameObject().position().z - 1000, c.step, 1e-9);
    EXPECT_EQ(v->gameObject().position().x, 15);
  }
}

TEST_F(ObstacleScriptTest, AVehicleTurnedRoundStillDrivesAlongTheRoad) {
  P::playerZ = 900;
  ObstacleScript* v = vehicle(Kind::Car, 1000, 180);
  frame(2);
  // Two frames at 3 each. Driving along its own facing would have ended at 994 instead.
  EXPECT_NEAR(v->gameObject().position().z, 1006, 1e-9);
}

TEST_F(ObstacleScriptTest, NothingDrivesBeforeTheCameraHasSettledOrOffTheRoad) {
  // A gap of 100 is well within a car's range, so only the camera flag can hold it back here.
  P::playerZ = 900;
  ObstacleScript* v = vehicle(Kind::Car, 1000);
  CameraScript::cameraSet = false;
  frame(3);
  EXPECT_EQ(v->gameObject().position().z, 1000);
  CameraScript::cameraSet = true;
  frame(2);
  EXPECT_NEAR(v->gameObject().position().z, 1006, 1e-9);
  EXPECT_FALSE(v->stateReset);

  // Recycled: back in place on its piece once, then it waits.
  piece->activated = false;
  piece->gameObject().setPosition(Vec3(0, 0, -15000));
  frame();
  EXPECT_TRUE(v->stateReset);
  // It had driven on to 1006. The check is on the local position because the piece itself now lies
  // at -15000.
  EXPECT_EQ(v->gameObject().localPosition(), Vec3(15, 0, 1000));
  v->gameObject().setLocalPosition(Vec3(15, 0, 1234));  // not put back a second time
  frame();
  EXPECT_EQ(v->gameObject().localPosition(), Vec3(15, 0, 1234));
}

TEST_F(ObstacleScriptTest, PassedTrucksAndAutosCountOncePerLayingOfTheirPieceInTheirPack) {
  struct CountCase {
    const char* what;
    Kind kind;
    int pack;
    // Starting at 20 shows that the truck count stops there.
    int trucksBefore;
    int expectTrucks, expectAutos;
  };
  const CountCase cases[] = {
      {"sliding truck, pack 2", Kind::TruckSlide, 2, 0, 1, 0},
      {"sliding truck at the limit", Kind::TruckSlide, 2, 20, 20, 0},
      {"sliding truck, pack 1", Kind::TruckSlide, 1, 0, 0, 0},
      {"truck to jump, pack 2", Kind::TruckJump, 2, 0, 0, 0},
      {"auto, pack 3", Kind::Auto, 3, 0, 0, 1},
      {"auto, pack 2", Kind::Auto, 2, 0, 0, 0},
      {"car, pack 3", Kind::Car, 3, 0, 0, 0},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    MissionsPack::currMission = c.pack;
    MissionsPack::mission2_Trucks = c.trucksBefore;
    P::playerZ = 0;
    ObstacleScript* v = vehicle(c.kind, 100);
    frame();  // not yet passed
    EXPECT_EQ(MissionsPack::mission2_Trucks, c.trucksBefore);
    // Passed: more than 5 beyond the vehicle's z as it stood at the start of the frame.
    P::playerZ = v->gameObject().position().z + 5.01;
    // The sliding truck stands at 100.9, so the player is at 105.91. The first frame sees a gap of
    // 5.01 and counts; the truck then moves to 101.8, leaving 4.11.
    frame(3);
    EXPECT_EQ(MissionsPack::mission2_Trucks, c.expectTrucks);
    EXPECT_EQ(MissionsPack::mission3_Auto, c.expectAutos);
    // Once for each time its piece is laid: the same vehicle counts again on the next use.
    piece->activated = false;
    // This frame with the piece off puts the vehicle back at 100 and lets it count again. Without
    // it, the position read below would still be the driven one.
    frame();
    piece->activated = true;
    P::playerZ = v->gameObject().position().z + 6;
    frame(2);
    // The second laying adds the same gain as the first: 0 to 1 to 2 for a sliding truck in pack
    // 2, and nothing for one already at 20.
    const int trucksGained = c.expectTrucks - c.trucksBefore;
    EXPECT_EQ(MissionsPack::mission2_Trucks, std::min(c.expectTrucks + trucksGained, 20));
    EXPECT_EQ(MissionsPack::mission3_Auto, 2 * c.expectAutos);
  }
}

TEST(ObstacleKinds, DrivingVehiclesAreKnownByTheirObjectNames) {
  EXPECT_EQ(ObstacleScript::kindForName("truckJump"), Kind::TruckJump);
  EXPECT_EQ(ObstacleScript::kindForName("truckSlide"), Kind::TruckSlide);
  EXPECT_EQ(ObstacleScript::kindForName("car"), Kind::Car);
  EXPECT_EQ(ObstacleScript::kindForName("bus"), Kind::Bus);
  EXPECT_EQ(ObstacleScript::kindForName("NewsVan"), Kind::NewsWan);
  EXPECT_EQ(ObstacleScript::kindForName("auto"), Kind::Auto);
  // Names are matched by exact case: "car" drives, while "Car" is a standing obstacle and yields
  // no kind.
  for (const char* standing : {"ParkedTruck", "OverHang", "RoadBlock", "ManHole", "Car", ""})
    EXPECT_FALSE(ObstacleScript::kindForName(standing).has_value()) << standing;
}

}  // namespace

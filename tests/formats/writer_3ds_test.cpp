// The 3DS writer's own checks; its output is read back by the scene tests.
#include <gtest/gtest.h>

#include <stdexcept>

#include "formats/writer_3ds.h"

TEST(Writer3ds, RefusesMeshesPastSixteenBitCounts)
{
    w3ds::Scene sc;
    auto& o = sc.addMesh("big");
    o.mesh->vertices.resize(65535);
    EXPECT_NO_THROW(w3ds::serialize(sc));
    sc.objects[0].mesh->vertices.resize(65536);
    EXPECT_THROW(w3ds::serialize(sc), std::length_error);
}

TEST(Writer3ds, ChunkLengthsCoverTheirContents)
{
    w3ds::Scene sc;
    sc.addCamera("cam", {0, -10, 0}, {0, 0, 0});
    sc.addStillNodes();
    auto bytes = w3ds::serialize(sc);
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 0x4D4D);
    std::uint32_t len = bytes[2] | (bytes[3] << 8) | (bytes[4] << 16) | (static_cast<std::uint32_t>(bytes[5]) << 24);
    EXPECT_EQ(len, bytes.size());
    // Still nodes: a target node and a camera node for the camera.
    ASSERT_EQ(sc.nodes.size(), 2u);
    EXPECT_EQ(sc.nodes[0].kind, w3ds::NODE_TARGET);
    EXPECT_EQ(sc.nodes[1].kind, w3ds::NODE_CAMERA);
    EXPECT_EQ(sc.findNode(w3ds::NODE_CAMERA, "cam"), &sc.nodes[1]);
    EXPECT_EQ(sc.findNode(w3ds::NODE_OBJECT, "cam"), nullptr);
    sc.addStillNodes();  // nothing more to add
    EXPECT_EQ(sc.nodes.size(), 2u);
}

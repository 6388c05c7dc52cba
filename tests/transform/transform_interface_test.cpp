// The abstract transform: its factory, copies and the new object's state.
#include <gtest/gtest.h>

#include <memory>

#include "support/TestSupport.h"
#include "transform/RecordingTransform.h"
#include "transform/VYRColorManagementTransform.h"

using namespace vyr_test;

namespace {

// Exercises the transform through its abstract interface: which ids the factory accepts, who owns
// what it returns, how a new object behaves and what a copy takes over. The factory tests create
// objects by id and delete them through the base pointer, with CountingAllocator watching the
// memory in two of them. The copy tests use stepTrace, a field of the base, to tell what is
// carried from what stays with each object.
TEST(TransformFactory, LittleCmsIdsGiveLittleCmsTransforms) {
    for (int id : {0, 2}) {
        std::unique_ptr<VYRColorManagementTransform> t(
            VYRColorManagementTransform::GetNewInstance(static_cast<VYRColorManagementAPI_ID>(id)));
        ASSERT_NE(t, nullptr) << id;
        EXPECT_EQ(t->GetAPI_ID(), API_LCMS) << id;
    }
}

TEST(TransformFactory, UnknownIdsGiveNull) {
    for (int id : {3, 5, -1, 100})
        EXPECT_EQ(VYRColorManagementTransform::GetNewInstance(static_cast<VYRColorManagementAPI_ID>(id)),
                  nullptr)
            << id;
}

TEST(TransformFactory, ObjectsComeFromTheHostAllocatorAndGoBack) {
    // The allocator is declared before the objects are made, so it counts both their allocation
    // and their release.
    CountingAllocator allocator;
    VYRColorManagementTransform* first = VYRColorManagementTransform::GetNewInstance(API_LCMS);
    VYRColorManagementTransform* second = VYRColorManagementTransform::GetNewInstance(API_LCMS);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);  // the factory keeps nothing
    EXPECT_EQ(allocator.Outstanding(), 2);
    delete first;
    delete second;
    EXPECT_EQ(allocator.Outstanding(), 0);
}

TEST(TransformFactory, ExhaustedMemoryGivesNull) {
    CountingAllocator allocator;
    // With 0 allowed allocations the first one fails, and the factory has to report that as null.
    allocator.FailAllocationAfter(0);
    EXPECT_EQ(VYRColorManagementTransform::GetNewInstance(API_LCMS), nullptr);
    EXPECT_EQ(allocator.Outstanding(), 0);
}

TEST(TransformFactory, NewTransformIsEmpty) {
    std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(API_LCMS));
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->IsOk());
    // Null images stand for the defaults, and an empty transform has none, so this fails, while
    // Destroy succeeds even when repeated.
    EXPECT_FALSE(t->Transform(nullptr, nullptr, nullptr));
    EXPECT_TRUE(t->Destroy());
    EXPECT_TRUE(t->Destroy());
    EXPECT_FALSE(t->IsOk());
    EXPECT_EQ(t->stepTrace, 0u);
}

TEST(TransformBase, CopyConstructionCarriesStepTrace) {
    RecordingTransform original;
    EXPECT_EQ(original.stepTrace, 0u);
    original.stepTrace = 0xDEADBEEF;
    original.transformCalls = 5;
    RecordingTransform copy(original);
    EXPECT_EQ(copy.stepTrace, 0xDEADBEEFu);
    EXPECT_EQ(copy.transformCalls, 0);  // the subclass's fields are its own
}

TEST(TransformBase, CopiesCarryStepTraceOnly) {
    std::unique_ptr<VYRColorManagementTransform> a(VYRColorManagementTransform::GetNewInstance(API_LCMS));
    std::unique_ptr<VYRColorManagementTransform> b(VYRColorManagementTransform::GetNewInstance(API_LCMS));
    a->stepTrace = 7;
    // Different start values show the direction of the assignment: b must go from 3 to 7 while a
    // keeps 7.
    b->stepTrace = 3;
    VYRColorManagementTransform& result = (*b = *a);
    EXPECT_EQ(&result, b.get());
    EXPECT_EQ(b->stepTrace, 7u);
    EXPECT_EQ(a->stepTrace, 7u);
    EXPECT_FALSE(b->IsOk());
}

}  // namespace

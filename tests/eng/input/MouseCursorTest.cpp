/*
 * Checks that a cursor keeps the image and hotspot it was built with and gives up native handles
 * through the callback passed with them. Two local ints stand for native cursors, and the callback
 * just appends the address it gets to a namespace-level list, so the list shows what was released
 * and in which order.
 */
#include <eng/Buffer>
#include <eng/Image>
#include <eng/MouseCursor>

#include <gtest/gtest.h>

#include <vector>

namespace mousecursortest {

std::vector<void*> released;

void recordRelease(void* native) { released.push_back(native); }

TEST(MouseCursor, OwnsItsNativeCursor) {
    released.clear();
    int first = 0;
    int second = 0;
    {
        // 4096 bytes are 32 × 32 pixels of 4 one-byte channels.
        eng::Handle<eng::Image> image = new eng::RawImage(eng::ImageDataFormat::RGBA, eng::ImageDataType::UnsignedByte,
                                                          32, 32, eng::ByteBufferHandle(new eng::Buffer<unsigned char>(4096)));
        eng::Handle<eng::MouseCursor> cursor = new eng::MouseCursor("hand", image, 3, 4);
        EXPECT_EQ(image.get(), cursor->getImage().get());
        EXPECT_EQ(3, cursor->getHotspotX());
        EXPECT_EQ(4, cursor->getHotspotY());
        EXPECT_EQ(nullptr, cursor->getNativeHandle());
        cursor->setNativeHandle(&first, recordRelease);
        cursor->setNativeHandle(&first, recordRelease); // the same one again: kept
        EXPECT_TRUE(released.empty());
        cursor->setNativeHandle(&second, recordRelease);
        EXPECT_EQ(std::vector<void*>{&first}, released);
        EXPECT_EQ(&second, cursor->getNativeHandle());
    }
    // Leaving the block drops the last handle to the cursor, which releases the second native
    // cursor.
    EXPECT_EQ((std::vector<void*>{&first, &second}), released);

    eng::Handle<eng::MouseCursor> arrow = eng::MouseCursor::systemDefault();
    EXPECT_EQ("system default", arrow->getName());
    EXPECT_EQ(0, arrow->getHotspotX());
    EXPECT_FALSE(arrow->getImage());
    EXPECT_EQ(nullptr, arrow->getNativeHandle());
}

} // namespace mousecursortest

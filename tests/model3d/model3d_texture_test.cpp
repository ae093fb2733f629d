// Texture images of the 3D model read within bounds: the size is taken from
// the header first, large images are decoded scaled down, images claiming an
// impossible size or that cannot be read are drawn grey with a notice.
#include "model3d_fixtures.h"
#include "forged_jpeg.h"
#include "model3d_view.h"
#include "texture_image.h"
#include "vtk_gl_widget.h"

#include <QBuffer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <vtkActor.h>
#include <vtkAlgorithm.h>
#include <vtkImageData.h>
#include <vtkInteractorObserver.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTexture.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace heliodex;
using namespace heliodex::test3d;
namespace fs = std::filesystem;

namespace {

// Computes the CRC-32 that PNG chunks carry, bit by bit without a table, since a few short chunks
// need no speed.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        // 0u - (c & 1u) is a mask: all ones when the lowest bit is set, zero otherwise. The
        // constant is therefore mixed in only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Most significant byte first, as PNG stores its numbers: 100000 is 0x000186A0 and gives the bytes
// 00 01 86 A0. The list of four chars keeps zero bytes, which a C string would end at.
std::string be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A PNG whose header declares width × height: a valid IHDR, then a few bytes
// of image data and the end, far fewer than the size needs.
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
    // The length counts the data alone, while the CRC covers type and data. The checksum has to be
    // right, or a reader could reject the header for that instead of judging the declared size.
    auto chunk = [](const std::string& type, const std::string& data) {
        return be32(std::uint32_t(data.size())) + type + data + be32(crc32(type + data));
    };
    // The explicit length 5 is needed because the literal contains zero bytes; without it the
    // string would end after the first two and the IHDR would be too short.
    const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
           chunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + chunk("IEND", "");
}

// A real 16 × 16 JPEG whose frame header is changed to declare width × height.
std::string jpeg_claiming(std::uint16_t width, std::uint16_t height) {
    // The encoder writes a complete file, so everything but the declared size stays as a real JPEG
    // has it.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG", 90);
    std::string s(bytes.constData(), std::size_t(bytes.size()));
    // FF C0 marks a baseline frame header. After the two marker bytes come two of length and one
    // of precision, so the height starts at offset 5 and the width at offset 7, both high byte
    // first. A side of 65500 is 0xFFDC and is stored as FF DC.
    const std::size_t sof = s.find("\xff\xc0");
    // Without a baseline marker the file is returned as encoded, still declaring 16 × 16.
    if (sof == std::string::npos) return s;
    s[sof + 5] = char(height >> 8);
    s[sof + 6] = char(height & 0xFF);
    s[sof + 7] = char(width >> 8);
    s[sof + 8] = char(width & 0xFF);
    return s;
}

// jpeg_claiming patches only a baseline header, so progressive files are built by the forgery
// helper instead.
std::string progressive_jpeg(std::uint16_t width, std::uint16_t height) {
    tools::JpegForgery f;
    f.width = width;
    f.height = height;
    f.progressive = true;
    return tools::forged_jpeg(f);
}

// A real PNG with its image data damaged after a valid header.
std::string damaged_png() {
    QImage img(64, 64, QImage::Format_RGB32);
    // A varied pattern compresses worse than a single colour, which leaves enough image data for
    // the damage below to fall on.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) img.setPixelColor(x, y, QColor(x * 4, y * 4, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    std::string s(bytes.constData(), std::size_t(bytes.size()));
    const std::size_t idat = s.find("IDAT");
    // The range starts 8 bytes after the start of the type name: 4 for the name, 2 for the zlib
    // header and 2 of compressed data. Up to 32 bytes are changed, each one for certain because
    // the XOR value is not zero. The IHDR before them stays intact, so the size can still be read
    // and the failure comes only when decoding.
    for (std::size_t i = idat + 8; i < idat + 40 && i < s.size(); ++i) s[i] = char(s[i] ^ 0x5A);
    return s;
}

struct PlanCase {
    const char* what;
    const char* name;
    // An empty function means that no file is written, which is how the missing file case is made;
    // a function returning an empty string writes a file of zero bytes.
    std::function<std::string()> bytes;
    TexturePlan::Kind kind;
    // QSize() stands for a size that could not be read, as opposed to one that was read and
    // refused.
    QSize declared;
    const char* reason_part;  // part of the reason of a refusal
};

TEST(TexturePlan, HeaderDecidesBeforeDecoding) {
    // The side limit is a plain argument here, so the planning rules are tested without a window
    // or an OpenGL context.
    const int max_side = 16384;
    QTemporaryDir dir;
    const fs::path base(dir.path().toStdString());
    // Several cases sit on either side of a limit: a side of 65536 is scaled and 65537 refused.
    // 20000 × 4 has only 80,000 pixels but is wider than 16384, so the side limit alone forces
    // scaling. The upper-case "e.PNG" must be accepted like ".png", and a PNG named .jpg must be
    // refused.
    const PlanCase cases[] = {
        {"PNG claiming 100000 a side", "a.png", [] { return png_claiming(100000, 100000); },
         TexturePlan::Kind::Refused, QSize(100000, 100000), "100000 × 100000"},
        {"PNG one pixel beyond the largest side", "b.png", [] { return png_claiming(65537, 8); },
         TexturePlan::Kind::Refused, QSize(65537, 8), "65536"},
        {"PNG at the largest side", "c.png", [] { return png_claiming(65536, 65536); }, TexturePlan::Kind::Scaled,
         QSize(65536, 65536), ""},
        {"PNG of 20000 a side", "d.png", [] { return png_claiming(20000, 20000); }, TexturePlan::Kind::Scaled,
         QSize(20000, 20000), ""},
        {"PNG wider than the OpenGL limit", "e.PNG", [] { return png_claiming(20000, 4); },
         TexturePlan::Kind::Scaled, QSize(20000, 4), ""},
        {"PNG of 8192 a side", "f.png", [] { return png_claiming(8192, 8192); }, TexturePlan::Kind::Full,
         QSize(8192, 8192), ""},
        {"JPEG claiming 65500 a side", "g.jpg", [] { return jpeg_claiming(65500, 65500); },
         TexturePlan::Kind::Scaled, QSize(65500, 65500), ""},
        // Beyond what the JPEG library reads at all.
        {"JPEG claiming 65535 a side", "g2.jpg", [] { return jpeg_claiming(65535, 65535); },
         TexturePlan::Kind::Refused, QSize(), "nagłówka"},
        {"JPEG claiming 60000 × 3", "h.jpeg", [] { return jpeg_claiming(60000, 3); }, TexturePlan::Kind::Scaled,
         QSize(60000, 3), ""},
        {"JPEG of 16 a side", "i.jpg", [] { return jpeg_claiming(16, 16); }, TexturePlan::Kind::Full, QSize(16, 16),
         ""},
        {"text named .png", "j.png", [] { return std::string("not an image at all"); },
         TexturePlan::Kind::Refused, QSize(), "nagłówka"},
        {"empty file", "k.jpg", [] { return std::string(); }, TexturePlan::Kind::Refused, QSize(), "nagłówka"},
        {"PNG named .jpg", "l.jpg", [] { return png_claiming(16, 16); }, TexturePlan::Kind::Refused, QSize(),
         "nagłówka"},
        {"missing file", "missing.png", nullptr, TexturePlan::Kind::Refused, QSize(), "nagłówka"},
        // A progressive JPEG holds every coefficient of the full image (2.4 GB) whatever size it is read at.
        {"progressive JPEG of 20000 a side", "m.jpg", [] { return progressive_jpeg(20000, 20000); },
         TexturePlan::Kind::Refused, QSize(20000, 20000), "ponad 1024 MB"},
        {"progressive JPEG of 4000 × 3000", "n.jpg", [] { return progressive_jpeg(4000, 3000); },
         TexturePlan::Kind::Full, QSize(4000, 3000), ""},
    };
    for (const PlanCase& c : cases) {
        if (c.bytes) write_file(base / c.name, c.bytes());
        const TexturePlan plan = plan_texture(base / c.name, max_side);
        EXPECT_EQ(int(plan.kind), int(c.kind)) << c.what;
        EXPECT_EQ(plan.declared, c.declared) << c.what;
        if (plan.kind == TexturePlan::Kind::Refused) {
            EXPECT_TRUE(plan.reason.contains(QString::fromUtf8(c.reason_part))) << c.what << ": "
                                                                                 << plan.reason.toStdString();
        } else {
            EXPECT_LE(plan.target.width(), max_side) << c.what;
            EXPECT_LE(plan.target.height(), max_side) << c.what;
            // The product is taken in 64 bits so that a wrong target fails the check instead of
            // overflowing: 65536 × 65536 is 4,294,967,296, more than a 32-bit int holds.
            EXPECT_LE(qint64(plan.target.width()) * plan.target.height(), kTexturePixelBudget) << c.what;
            // The shape is kept (to within the rounding of a pixel).
            const double declared_ratio = double(c.declared.width()) / c.declared.height();
            const double target_ratio = double(plan.target.width()) / plan.target.height();
            // The tolerance is wide because very flat images round coarsely. 20000 × 4 brought to
            // 16384 wide would need 3.28 rows; with 3 rows the ratio is about 5461 against 5000, a
            // quotient of 1.09.
            EXPECT_NEAR(target_ratio / declared_ratio, 1.0, 0.5) << c.what;
            if (plan.kind == TexturePlan::Kind::Full) { EXPECT_EQ(plan.target, plan.declared) << c.what; }
        }
    }
}

// Read at 8192 a side, a 65,500² JPEG would be decoded at a quarter
// (16,375², 1 GB) and scaled; at 8187 the decoder gives an eighth itself.
// A 30,000² one is read at a quarter, 7,500², with no scaling at all.
TEST(TexturePlan, JpegTargetFollowsTheDecodersEighths) {
    QTemporaryDir dir;
    const fs::path base(dir.path().toStdString());
    struct Case {
        std::uint16_t side;
        int target;
    };
    // 60000 / 8 is 7500 and 16000 / 2 is 8000, both close enough under 8192 to be used. For 40000
    // a quarter is 10000, too large, and an eighth is 5000, much smaller than needed, so the
    // target stays at 8192 and the decoded image is scaled.
    for (const Case& c : {Case{65500, 8187}, Case{30000, 7500}, Case{60000, 7500}, Case{16000, 8000}, Case{40000, 8192}}) {
        // Each round overwrites the same path, so a plan remembered by file name would fail here.
        write_file(base / "t.jpg", jpeg_claiming(c.side, c.side));
        // 16384 is above every expected target, so the pixel budget decides these cases and not
        // the side limit.
        const TexturePlan plan = plan_texture(base / "t.jpg", 16384);
        EXPECT_EQ(int(plan.kind), int(TexturePlan::Kind::Scaled)) << c.side;
        EXPECT_EQ(plan.target, QSize(c.target, c.target)) << c.side;
    }
    // The same sizes of PNG keep the target of the pixel budget.
    write_file(base / "t.png", png_claiming(65500, 65500));
    // An eighth would give 8187 as for the JPEG, so 8191 shows that the decoder's steps do not
    // apply to PNG.
    EXPECT_EQ(plan_texture(base / "t.png", 16384).target, QSize(8191, 8191));
}

TEST(TexturePlan, ScaledReadDecodesAtTheTargetSize) {
    QTemporaryDir dir;
    const fs::path path = fs::path(dir.path().toStdString()) / "wide.png";
    QImage img(3000, 40, QImage::Format_RGB32);
    img.fill(QColor(20, 160, 220));
    ASSERT_TRUE(img.save(QString::fromStdString(path.string()), "PNG"));
    const TexturePlan plan = plan_texture(path, 1000);
    ASSERT_EQ(int(plan.kind), int(TexturePlan::Kind::Scaled));
    // The width shrinks to the limit of 1000, a third, and 40 / 3 = 13.33 rows become 13.
    EXPECT_EQ(plan.target, QSize(1000, 13));
    const QImage got = read_texture_scaled(path, plan);
    ASSERT_FALSE(got.isNull());
    EXPECT_EQ(got.size(), QSize(1000, 13));
    // An exact colour can be expected because PNG is lossless and scaling a single colour leaves
    // it unchanged.
    EXPECT_EQ(got.pixelColor(500, 6), QColor(20, 160, 220));
}

// Turns 3D support on while it lives and then puts back the earlier value, so that tests which run
// later see the flag as it was.
struct WithVtk {
    bool saved = VTK_AVAILABLE;
    WithVtk() { VTK_AVAILABLE = true; }
    ~WithVtk() { VTK_AVAILABLE = saved; }
};

// Gives each test a shown 3D view and an empty temporary folder for texture files, and reads back
// rendered pixels at points given in model coordinates.
class TextureViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<Model3DView>();
        view->resize(800, 600);
        view->show();
        // The tests read pixels from the framebuffer, so the window has to be on screen first. A
        // failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        base = fs::path(dir.path().toStdString());
    }
    QColor pixel_at_world(double x, double y, double z) {
        // Rendering comes first so that the grabbed picture and the projection below both use the
        // current camera.
        view->render();
        const QImage img = view->vtk_widget->grabFramebuffer();
        double d[3];
        vtkInteractorObserver::ComputeWorldToDisplay(view->renderer, x, y, z, d);
        const int h = view->vtk_widget->device_size().height();
        // VTK counts display rows from the bottom and QImage from the top, so the row is flipped:
        // with a height of 600, display row 0 is image row 599. The height is in device pixels,
        // like the grabbed image.
        return img.pixelColor(int(std::lround(d[0])), h - 1 - int(std::lround(d[1])));
    }

    // Declared before the view, so the flag is set before SetUp creates the view and restored only
    // after the view is destroyed.
    WithVtk with_vtk;
    QTemporaryDir dir;
    fs::path base;
    std::unique_ptr<Model3DView> view;
};

// The channels may differ by up to 6. The lightness bound keeps black or a very dark background
// from passing as a grey surface: (0, 0, 0) has equal channels but fails.
bool is_grey(const QColor& c) {
    return std::abs(c.red() - c.green()) <= 6 && std::abs(c.green() - c.blue()) <= 6 && c.lightness() > 60;
}

TEST_F(TextureViewTest, RefusedAndUndecodableTexturesAreGreyWithANotice) {
    // Texture 0: a PNG header claiming 100000²; 1: a damaged PNG; 2: a JPEG
    // whose header cannot be read; 3: a good red image; 4: wider than OpenGL
    // takes, read scaled down.
    std::vector<float> v;
    std::vector<Face> f;
    // Square t covers x from 10t to 10t + 10 and has texture number t, so its centre is at x = 10t
    // + 5. The pixel checks below rely on this layout.
    for (int t = 0; t < 5; ++t) add_square(v, f, float(t) * 10, 0, float(t) * 10 + 10, 10, 0, t);
    const PlyModel model = mesh_model(v, f, {"huge.png", "damaged.png", "cut.jpg", "red.png", "wide.png"});
    write_file(base / "huge.png", png_claiming(100000, 100000));
    write_file(base / "damaged.png", damaged_png());
    // The first 30 bytes still begin like a JPEG but end before the frame header that holds the
    // size.
    write_file(base / "cut.jpg", jpeg_claiming(16, 16).substr(0, 30));
    write_image(base / "red.png", QColor(255, 0, 0), "PNG");
    // The limit is asked of the view because it depends on the machine; one pixel more is the
    // smallest width that must be scaled down.
    const int wide_side = view->_texture_max_side() + 1;
    {
        QImage wide(wide_side, 4, QImage::Format_RGB32);
        wide.fill(QColor(0, 0, 255));
        ASSERT_TRUE(wide.save(QString::fromStdString((base / "wide.png").string()), "PNG"));
    }
    // scan.ply is never written: the model is passed in memory, and the path places it in the
    // folder that holds the textures.
    view->_build_model_actors(model, base / "scan.ply");
    // Brings the model into view; the pixel checks need all five squares inside the picture.
    view->reset_view();
    ASSERT_EQ(view->mesh_actors.size(), 5u);
    for (int t : {0, 1, 2}) {
        vtkActor* a = view->mesh_actors[std::size_t(t)];
        EXPECT_EQ(a->GetTexture(), nullptr) << t;
        const QColor c = pixel_at_world(t * 10 + 5, 5, 0);
        EXPECT_TRUE(is_grey(c)) << t << " " << c.name().toStdString();
    }
    EXPECT_NE(view->mesh_actors[3]->GetTexture(), nullptr);
    const QColor red = pixel_at_world(35, 5, 0);
    // Bounds are used instead of exact values because a rendered pixel need not equal the colour
    // in the file.
    EXPECT_TRUE(red.red() > 200 && red.green() < 40 && red.blue() < 40) << red.name().toStdString();
    // The wide texture is shown, decoded within the OpenGL limit.
    vtkTexture* wide = view->mesh_actors[4]->GetTexture();
    ASSERT_NE(wide, nullptr);
    // SafeDownCast gives null for an input of another type, which the next check turns into a
    // failure instead of a crash.
    auto* image = vtkImageData::SafeDownCast(wide->GetInput());
    ASSERT_NE(image, nullptr);
    int dims[3];
    image->GetDimensions(dims);
    // The width must come down to exactly the limit: where that is 16384, the file is 16385 wide
    // and the texture 16384.
    EXPECT_EQ(dims[0], wide_side - 1);
    const QColor blue = pixel_at_world(45, 5, 0);
    EXPECT_TRUE(blue.blue() > 200 && blue.red() < 40) << blue.name().toStdString();

    // The notice names each skipped texture and why, as plain text.
    ASSERT_NE(view->texture_notice, nullptr);
    EXPECT_TRUE(view->texture_notice->isVisible());
    EXPECT_EQ(view->texture_notice->textFormat(), Qt::PlainText);
    const QString notice = view->texture_notice->text();
    // Textures 0, 1 and 2, although they fail at different stages: 0 and 2 at the header, 1 only
    // at decoding.
    EXPECT_EQ(view->skipped_textures.size(), 3);
    EXPECT_TRUE(notice.contains(QString::fromUtf8("„huge.png”"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains("100000 × 100000")) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QString::fromUtf8("„damaged.png”: nie można zdekodować obrazu")))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QString::fromUtf8("„cut.jpg”: nie można odczytać nagłówka obrazu")))
        << notice.toStdString();
    EXPECT_FALSE(notice.contains("red.png"));
    EXPECT_FALSE(notice.contains("wide.png"));
    // The notice sits at the bottom left of the picture and goes with the model.
    EXPECT_EQ(view->texture_notice->x(), 14);
    // QRect::bottom() is the last row inside the rectangle. For a widget 600 high it must be 585,
    // which leaves rows 586 to 599 free: 14 pixels, the same as the left margin.
    EXPECT_EQ(view->texture_notice->geometry().bottom(), view->vtk_widget->height() - 15);
    // Clearing the scene must also empty the list, or the next model would start with the skipped
    // textures of this one.
    view->_clear_scene();
    EXPECT_FALSE(view->texture_notice->isVisible());
    EXPECT_TRUE(view->skipped_textures.isEmpty());
}

TEST_F(TextureViewTest, AModelWithGoodTexturesHasNoNotice) {
    std::vector<float> v;
    std::vector<Face> f;
    add_square(v, f, 0, 0, 10, 10, 0, 0);
    write_image(base / "ok.jpg", QColor(0, 200, 0), "JPG");
    view->_build_model_actors(mesh_model(v, f, {"ok.jpg"}), base / "scan.ply");
    EXPECT_TRUE(view->skipped_textures.isEmpty());
    // The notice label may not exist at all or may exist hidden; both count as no notice.
    EXPECT_TRUE(!view->texture_notice || !view->texture_notice->isVisible());
    ASSERT_EQ(view->mesh_actors.size(), 1u);
    EXPECT_NE(view->mesh_actors[0]->GetTexture(), nullptr);
}

}  // namespace

namespace {

TEST(TextureNotice, NamesTheFileShortened) {
    // Only the file name appears in the text, not its folder. The path need not exist, as the text
    // is made from the name and the reason alone.
    EXPECT_EQ(skipped_texture_text("/a/b/tex.png", QString::fromUtf8("powód")),
              QString::fromUtf8("Pominięto teksturę „tex.png”: powód. Jej ściany są pokazane na szaro."));
    const std::string long_name(5000, 'x');
    const QString text = skipped_texture_text(std::filesystem::path("/a") / (long_name + ".png"), "r");
    // This alone would also match a longer run of x before the ellipsis; the length limit below
    // rules that out, since the full name has 5004 characters.
    EXPECT_TRUE(text.contains(QString(120, 'x') + QString::fromUtf8("…”"))) << text.size();
    EXPECT_LT(text.size(), 220);
}

}  // namespace

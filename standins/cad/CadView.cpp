/*
 * Draws the assembly's robots with OpenGL on a floor plate and grid, posed from the sheet's cells
 * with colliding links in red, and paints each robot's label over the scene with QPainter. setCell
 * stores a cell value and marks that robot's pose dirty; paintGL recomputes dirty link frames
 * through pose just before drawing them. Mesh buffers are uploaded once per distinct mesh in
 * initializeGL and freed by releaseGl, either in the destructor or when the context is about to be
 * destroyed. requestFrame posts one custom event per burst so the frame is drawn as soon as the
 * event loop runs, and event then drops the platform's later update request for that frame.
 */
#include "cad/CadView.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "cad/scene/Kinematics.h"

namespace kinemo::standin {

namespace {

// Used for every link in the colliding set; it overrides both a visual's own colour and the mesh's
// per-part colours.
const QVector4D kCollisionRed(0.92f, 0.08f, 0.06f, 1.0f);

// Two lights and an ambient share; both sides of a face are lit, so meshes with inward
// windings still look solid.
const char* kVertexShader = R"(
attribute vec3 position;
attribute vec3 normal;
uniform mat4 mvp;
uniform mat3 normalMatrix;
varying vec3 n;
void main() {
    n = normalMatrix * normal;
    gl_Position = mvp * vec4(position, 1.0);
}
)";

// lit blends the flat colour (0, used for floor and grid) with the lit one (1, used for robots).
// Brightness runs from 0.38 with neither light to 0.38 + 0.55 + 0.2 = 1.13 when a normal faces
// both key and fill.
const char* kFragmentShader = R"(
uniform vec4 color;
uniform float lit;
uniform vec3 key;
uniform vec3 fill;
varying vec3 n;
void main() {
    vec3 N = normalize(n);
    float light = 0.38 + 0.55 * abs(dot(N, key)) + 0.2 * max(dot(N, fill), 0.0);
    gl_FragColor = vec4(mix(color.rgb, color.rgb * light, lit), color.a);
}
)";

// Eigen's m(r, c) and QMatrix4x4's q(r, c) are both row, column, so the element copy keeps the
// layout. The scale is applied before the rigid transform, so a visual is scaled in its own frame.
QMatrix4x4 toQt(const Eigen::Isometry3d& t, const Eigen::Vector3d& scale) {
    const Eigen::Matrix4d m = (t * Eigen::Scaling(scale)).matrix();
    QMatrix4x4 q;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) q(r, c) = static_cast<float>(m(r, c));
    return q;
}

QVector3D toQt(const Eigen::Vector3d& v) {
    return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}

}  // namespace

// The offscreen and minimal platforms are refused outright; otherwise a throwaway context must
// become current on an offscreen surface. why is set only when false is returned.
bool openGlAvailable(QString& why) {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        why = QStringLiteral("Keine 3D-Ansicht: die Plattform \"%1\" bietet kein OpenGL.")
                  .arg(platform);
        return false;
    }
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface)) {
        why = QStringLiteral("Keine 3D-Ansicht: OpenGL lässt sich hier nicht einrichten.");
        return false;
    }
    context.doneCurrent();
    return true;
}

// posed_ gets one entry per robot, each starting dirty, so the first paint computes every robot's
// frames. fitAll here uses the initial size; resizeGL fits again until the user moves the camera.
CadView::CadView(scene::Assembly assembly)
    : assembly_(std::move(assembly)), posed_(assembly_.robots.size()) {
    setMinimumSize(QSize(320, 240));
    fitAll();
}

CadView::~CadView() {
    // The buffers belong to the widget's context: free them while it can still be made current,
    // and not again when the base class destroys the context.
    if (context() != nullptr) disconnect(context(), nullptr, this, nullptr);
    makeCurrent();
    releaseGl();
    doneCurrent();
}

// glReady_ false makes paintGL skip the 3D pass and draw only background and labels until
// initializeGL runs again.
void CadView::releaseGl() {
    meshes_.clear();
    floor_.destroy();
    grid_.destroy();
    program_.removeAllShaders();
    glReady_ = false;
}

// Column 0..5 picks the robot lettered A..F and row 1..10 its cell; for example column 2, row 3
// stores into robot 'C' at cells[2]. Text that is not a number is stored as NaN. Only the first
// robot with that letter is changed, and false comes back when no robot has the letter.
bool CadView::setCell(int column, int row, std::string_view text) {
    if (column < 0 || column >= 6 || row < 1 || row > scene::kAxesPerRobot) return false;
    const char letter = static_cast<char>('A' + column);
    for (std::size_t i = 0; i < assembly_.robots.size(); ++i) {
        auto& robot = assembly_.robots[i];
        if (robot.letter != letter) continue;
        const auto number = scene::cellNumber(text);
        const double value = number ? *number : std::nan("");
        double& cell = robot.cells[static_cast<std::size_t>(row - 1)];
        // NaN never compares equal with ==, so two NaNs are checked separately; without that,
        // every repeated non-number would redraw.
        if ((std::isnan(cell) && std::isnan(value)) || cell == value) return false;
        cell = value;
        const bool mapped = std::any_of(robot.axes.begin(), robot.axes.end(),
                                        [row](const auto& a) { return a.axis == row; });
        // The value is kept even when no axis uses this row, but then nothing needs posing or
        // drawing.
        if (!mapped) return false;
        posed_[i].dirty = true;
        requestFrame();
        return true;
    }
    return false;
}

void CadView::setColliding(std::set<std::pair<int, int>> links) {
    // An identical set costs no frame.
    if (links == colliding_) return;
    colliding_ = std::move(links);
    requestFrame();
}

void CadView::pose(std::size_t i) {
    const auto& robot = assembly_.robots[i];
    // Frames are recomputed only when a cell changed since the last pose; a robot without a model
    // keeps empty frames and is never posed.
    if (!posed_[i].dirty || !robot.model) return;
    posed_[i].frames = scene::linkFrames(*robot.model, robot.base, scene::jointValues(robot));
    posed_[i].dirty = false;
}

// Computes frames afresh from the current cells instead of reading posed_, so the box is right
// even while that robot's pose is dirty. An unknown letter or a robot without a model gives an
// empty box.
Eigen::AlignedBox3d CadView::robotBounds(char letter) const {
    for (const auto& robot : assembly_.robots) {
        if (robot.letter != letter || !robot.model) continue;
        return scene::robotBounds(
            *robot.model, scene::linkFrames(*robot.model, robot.base, scene::jointValues(robot)));
    }
    return {};
}

void CadView::fitAll() {
    // The robots fill the view; the floor around them matters less.
    Eigen::AlignedBox3d box;
    for (const auto& robot : assembly_.robots) box.extend(robotBounds(robot.letter));
    // Only when no robot has a model does the whole scene, floor included, decide the fit.
    if (box.isEmpty()) box = scene::sceneBounds(assembly_);
    camera_.fit(box, size());
    requestFrame();
}

void CadView::setCamera(const Camera& camera) {
    camera_.setPose(camera);
    requestFrame();
}

namespace {
// A custom event type registered once, so the posted draw request cannot be mistaken for any Qt
// event.
const QEvent::Type kDrawNow = static_cast<QEvent::Type>(QEvent::registerEventType());
}

// frameWanted_ tells event that a frame is due; framePosted_ stays true until the posted event
// arrives. For example, three setCell calls in one burst post a single kDrawNow and draw once.
void CadView::requestFrame() {
    QOpenGLWindow::update();  // the platform's tick comes later, and finds the frame drawn
    frameWanted_ = true;
    if (framePosted_) return;  // one frame for a whole burst
    framePosted_ = true;
    QCoreApplication::postEvent(this, new QEvent(kDrawNow));
}

// The posted event clears framePosted_ first, so any change after this point posts a new one.
bool CadView::event(QEvent* event) {
    if (event->type() == kDrawNow) {
        framePosted_ = false;
        if (!frameWanted_ || !isExposed()) return true;  // drawn already, or when exposed
        QEvent draw(QEvent::UpdateRequest);
        // Feeding QOpenGLWindow a synthetic UpdateRequest makes it paint at once; paintGL clears
        // frameWanted_, so the platform's own request that follows is dropped below.
        return QOpenGLWindow::event(&draw);
    }
    // Qt draws on every update request, also on the late one for a frame already drawn.
    if (event->type() == QEvent::UpdateRequest && !frameWanted_) return true;
    return QOpenGLWindow::event(event);
}

QMatrix4x4 CadView::viewProjection() const {
    return camera_.viewProjection(size());
}

// Each of the eight corners is projected to normalised device coordinates and then to pixels with
// y flipped: x = -1 maps to 0 and x = 1 to width(), y = 1 maps to the top row. The bounds are
// rounded outward and widened by one pixel on each side.
QRect CadView::screenRect(const Eigen::AlignedBox3d& box) const {
    if (box.isEmpty()) return {};
    const QMatrix4x4 vp = viewProjection();
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int c = 0; c < 8; ++c) {
        const QVector3D p =
            vp.map(toQt(box.corner(static_cast<Eigen::AlignedBox3d::CornerType>(c))));  // NDC
        const float sx = (p.x() + 1) / 2 * static_cast<float>(width());
        const float sy = (1 - p.y()) / 2 * static_cast<float>(height());
        x0 = std::min(x0, sx), x1 = std::max(x1, sx);
        y0 = std::min(y0, sy), y1 = std::max(y1, sy);
    }
    return QRect(QPoint(static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1),
                 QPoint(static_cast<int>(std::ceil(x1)) + 1, static_cast<int>(std::ceil(y1)) + 1));
}

// When a shader fails, glReady_ stays false and no buffers are uploaded, so frames show only the
// background and labels.
void CadView::initializeGL() {
    initializeOpenGLFunctions();
    // A context handed over to another window drops the old buffers with it.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        releaseGl();
        doneCurrent();
    });
    if (!program_.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) ||
        !program_.addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) ||
        !program_.link()) {
        qWarning("kinemo-cad: Die Shader der 3D-Ansicht lassen sich nicht übersetzen: %s",
                 qPrintable(program_.log()));
        return;
    }
    upload();
    glReady_ = true;
}

// Meshes are keyed by pointer, so a mesh shared by several visuals or robots is uploaded once.
// Each vertex is six floats, position then normal, matching the 24-byte stride in paintGL. Normals
// are read at the same index as positions.
void CadView::upload() {
    for (const auto& robot : assembly_.robots) {
        if (!robot.model) continue;
        for (const auto& link : robot.model->links) {
            for (const auto& visual : link.visuals) {
                const scene::TriangleMesh* mesh = visual.mesh.get();
                if (mesh == nullptr || meshes_.count(mesh)) continue;
                std::vector<float> vertices;
                vertices.reserve(mesh->positions.size() * 6);
                for (std::size_t v = 0; v < mesh->positions.size(); ++v) {
                    const auto& p = mesh->positions[v];
                    const auto& n = mesh->normals[v];
                    vertices.insert(vertices.end(), {p.x(), p.y(), p.z(), n.x(), n.y(), n.z()});
                }
                GpuMesh gpu;
                gpu.buffer = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
                gpu.buffer->create();
                gpu.buffer->bind();
                gpu.buffer->allocate(vertices.data(),
                                     static_cast<int>(vertices.size() * sizeof(float)));
                gpu.vertices = static_cast<int>(mesh->positions.size());
                meshes_.emplace(mesh, std::move(gpu));
            }
        }
    }
    // The floor: a plate, and the grid lines just above it.
    const float h = static_cast<float>(assembly_.floor.size / 2);
    // Two triangles with normal +z, set slightly below z = 0 so the grid lines at z = 0 pass the
    // depth test over the plate.
    const float floor[] = {-h, -h, -0.002f, 0, 0, 1, h,  -h, -0.002f, 0, 0, 1,
                           h,  h,  -0.002f, 0, 0, 1, -h, -h, -0.002f, 0, 0, 1,
                           h,  h,  -0.002f, 0, 0, 1, -h, h,  -0.002f, 0, 0, 1};
    floor_.create();
    floor_.bind();
    floor_.allocate(floor, sizeof floor);
    std::vector<float> grid;
    // For example, size 4 and spacing 0.5 give 8 intervals: 9 lines in each direction from -2 to
    // 2, two vertices each, 36 vertices in all.
    const int lines = static_cast<int>(std::round(assembly_.floor.size / assembly_.floor.spacing));
    for (int i = 0; i <= lines; ++i) {
        const float at = -h + static_cast<float>(i * assembly_.floor.spacing);
        grid.insert(grid.end(), {at, -h, 0, 0, 0, 1, at, h, 0, 0, 0, 1});
        grid.insert(grid.end(), {-h, at, 0, 0, 0, 1, h, at, 0, 0, 0, 1});
    }
    // Six floats per vertex, as in the interleaved layout above.
    gridVertices_ = static_cast<int>(grid.size() / 6);
    grid_.create();
    grid_.bind();
    grid_.allocate(grid.data(), static_cast<int>(grid.size() * sizeof(float)));
    grid_.release();
}

// Until the user moves the camera, the scene is fitted to whatever size the view gets.
void CadView::resizeGL(int, int) {
    if (!camera_.moved()) fitAll();
}

// Clearing frameWanted_ here is what lets event drop the platform's trailing update request. The
// timer covers the whole frame, labels included, and the renderer's work too when finishEachFrame_
// is set.
void CadView::paintGL() {
    QElapsedTimer timer;
    timer.start();
    frameWanted_ = false;
    glClearColor(0.80f, 0.84f, 0.88f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (glReady_) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // No culling, so faces wound either way are drawn; the fragment shader already lights both
        // sides.
        glDisable(GL_CULL_FACE);
        program_.bind();
        const QMatrix4x4 vp = viewProjection();
        // The key light leans off the direction to the eye, so it turns with the camera; the fill
        // light stays fixed in the world.
        const QVector3D toEye = (camera_.eye() - camera_.pose().target).normalized();
        program_.setUniformValue("key", (toEye + QVector3D(0.3f, 0.2f, 0.8f)).normalized());
        program_.setUniformValue("fill", QVector3D(-0.4f, 0.6f, 0.7f).normalized());
        const int position = program_.attributeLocation("position");
        const int normal = program_.attributeLocation("normal");
        program_.enableAttributeArray(position);
        program_.enableAttributeArray(normal);
        auto bindBuffer = [&](QOpenGLBuffer& buffer) {
            buffer.bind();
            // Position at byte offset 0 and normal at offset 12, with a 24-byte stride, as upload
            // lays them out.
            program_.setAttributeBuffer(position, GL_FLOAT, 0, 3, 6 * sizeof(float));
            program_.setAttributeBuffer(normal, GL_FLOAT, 3 * sizeof(float), 3, 6 * sizeof(float));
        };

        // Floor and grid vertices are already in world coordinates: identity model, unlit flat
        // colour.
        QMatrix4x4 identity;
        program_.setUniformValue("mvp", vp);
        program_.setUniformValue("normalMatrix", identity.normalMatrix());
        program_.setUniformValue("lit", 0.0f);
        program_.setUniformValue("color", QVector4D(0.93f, 0.93f, 0.91f, 1));
        bindBuffer(floor_);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        program_.setUniformValue("color", QVector4D(0.70f, 0.72f, 0.75f, 1));
        bindBuffer(grid_);
        glDrawArrays(GL_LINES, 0, gridVertices_);

        program_.setUniformValue("lit", 1.0f);
        // Robots are posed lazily here, just before their frames are needed.
        for (std::size_t r = 0; r < assembly_.robots.size(); ++r) {
            const auto& robot = assembly_.robots[r];
            if (!robot.model) continue;
            pose(r);
            const auto& frames = posed_[r].frames;
            for (std::size_t l = 0; l < robot.model->links.size(); ++l) {
                // Looked up by (robot index, link index), the same pairs setColliding receives.
                const bool red = colliding_.count({static_cast<int>(r), static_cast<int>(l)}) != 0;
                for (const auto& visual : robot.model->links[l].visuals) {
                    const auto it = meshes_.find(visual.mesh.get());
                    // Visuals whose mesh was never uploaded, such as a null mesh, are skipped.
                    if (it == meshes_.end()) continue;
                    const QMatrix4x4 model = toQt(frames[l] * visual.origin, visual.scale);
                    program_.setUniformValue("mvp", vp * model);
                    program_.setUniformValue("normalMatrix", model.normalMatrix());
                    bindBuffer(*it->second.buffer);
                    const auto& parts = visual.mesh->parts;
                    // Red, a colour given for the visual, or a mesh without parts draws the whole
                    // buffer in one colour; otherwise each part draws its own range of vertices in
                    // its own colour.
                    if (red || visual.colorGiven || parts.empty()) {
                        program_.setUniformValue(
                            "color", red ? kCollisionRed
                                         : QVector4D(visual.color.r, visual.color.g, visual.color.b,
                                                     visual.color.a));
                        glDrawArrays(GL_TRIANGLES, 0, it->second.vertices);
                        continue;
                    }
                    for (const auto& part : parts) {  // the file's own colours
                        program_.setUniformValue("color", QVector4D(part.color.r, part.color.g,
                                                                    part.color.b, part.color.a));
                        // part.first and part.count are vertex positions within this mesh's
                        // buffer.
                        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(part.first),
                                     static_cast<GLsizei>(part.count));
                    }
                }
            }
        }
        program_.disableAttributeArray(position);
        program_.disableAttributeArray(normal);
        // Unbinds whichever vertex buffer the last draw left bound.
        QOpenGLBuffer::release(QOpenGLBuffer::VertexBuffer);
        program_.release();
        glDisable(GL_DEPTH_TEST);
    }
    // Labels are drawn even when the 3D pass was skipped, so robots stay identifiable without
    // shaders.
    drawLabels();
    if (finishEachFrame_) glFinish();
    // Converted from nanoseconds to seconds.
    lastPaintSeconds_ = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    ++framesDrawn_;
}

// Each robot's letter on a disc at its base, with its name beside it; a robot whose model is
// missing gets a red disc, so that the gap in the scene is explained.
void CadView::drawLabels() {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QMatrix4x4 vp = viewProjection();
    QFont letterFont = QGuiApplication::font();
    letterFont.setBold(true);
    letterFont.setPixelSize(15);
    QFont nameFont = QGuiApplication::font();
    nameFont.setPixelSize(12);
    for (const auto& robot : assembly_.robots) {
        // Only the base origin is projected, so a label marks where the robot stands, not its
        // current links.
        const QVector3D clip = vp.map(toQt(robot.base.translation()));
        if (clip.z() < -1 || clip.z() > 1) continue;  // behind the camera or beyond
        // Normalised device coordinates to pixels, as in screenRect: x from -1..1 to 0..width, y
        // flipped so +1 is the top.
        const QPointF at((clip.x() + 1) / 2 * static_cast<float>(width()),
                         (1 - clip.y()) / 2 * static_cast<float>(height()));
        // A 24-pixel disc centred on the projected base.
        const QRectF disc(at.x() - 12, at.y() - 12, 24, 24);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(robot.model ? QColor(30, 50, 90, 220) : QColor(180, 30, 30, 230));
        painter.drawEllipse(disc);
        painter.setFont(letterFont);
        painter.drawText(disc, Qt::AlignCenter, QString(QChar(robot.letter)));
        QString name = QString::fromStdString(robot.name);
        if (!robot.model) name += QStringLiteral(" (Modell fehlt)");
        // A robot with a model but no name gets the disc alone.
        if (name.isEmpty()) continue;
        painter.setFont(nameFont);
        const QRectF text(at.x() + 16, at.y() - 9, 200, 18);
        // The white backing is fitted to the text's actual extent, with 4 pixels of padding at
        // each side.
        const QRectF used = painter.boundingRect(text, Qt::AlignLeft | Qt::AlignVCenter, name);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 190));
        painter.drawRoundedRect(used.adjusted(-4, -1, 4, 1), 4, 4);
        painter.setPen(QColor(20, 20, 30));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name);
    }
}

void CadView::mousePressEvent(QMouseEvent* event) {
    // Only the start point is recorded; the view changes only once the mouse moves.
    camera_.press(event->position().toPoint());
}

void CadView::mouseMoveEvent(QMouseEvent* event) {
    // A frame is requested only when drag reports that the camera changed.
    if (camera_.drag(event->position().toPoint(), event->buttons(), event->modifiers(), size()))
        requestFrame();
}

void CadView::wheelEvent(QWheelEvent* event) {
    camera_.zoom(static_cast<float>(event->angleDelta().y()) / 120.0f);  // 120 per notch
    requestFrame();
}

void CadView::mouseDoubleClickEvent(QMouseEvent*) {
    // The same fit as the toolbar action, and it also resets the fit to the current size.
    fitAll();
}

}  // namespace kinemo::standin

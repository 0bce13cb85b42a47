#pragma once

// The CAD window's 3D view: the assembly's robots shaded on a floor grid, each with its letter,
// posed from the cells the sheet reports. Draws only when something changed.

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWindow>
#include <QVector3D>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "cad/OrbitCamera.h"
#include "cad/scene/Scene.h"

namespace kinemo::standin {

// A window of its own (placed in the CAD window through a container): it is swapped straight to
// the screen, without being composed with the widgets around it, which halves the cost of a
// frame on a software renderer.
class CadView : public QOpenGLWindow, protected QOpenGLFunctions {
    Q_OBJECT
public:
    explicit CadView(scene::Assembly assembly);
    ~CadView() override;

    // A cell of the sheet: column 0..5 (A..F), row 1..10. True when it moved a joint of a
    // robot; the view then draws again once control returns to the event loop.
    bool setCell(int column, int row, std::string_view text);

    // Links drawn in red: (robot index in the assembly, link index). Draws again when they
    // change.
    void setColliding(std::set<std::pair<int, int>> links);
    const std::set<std::pair<int, int>>& colliding() const { return colliding_; }

    // Turns and moves the camera so that the whole scene fills the view.
    void fitAll();

    // Draws the view again as soon as control returns to the event loop. The platform's own
    // update waits for its next tick (up to 5 ms on X11), which a drag cannot spare.
    void requestFrame();
    void update() { requestFrame(); }

    const scene::Assembly& assembly() const { return assembly_; }
    const Camera& camera() const { return camera_.pose(); }
    void setCamera(const Camera& camera);
    QMatrix4x4 viewProjection() const;
    // The rectangle, in widget pixels, that the box covers on screen (with a pixel's margin).
    QRect screenRect(const Eigen::AlignedBox3d& box) const;
    // The box robot (its letter) covers now; empty for none.
    Eigen::AlignedBox3d robotBounds(char letter) const;

    // For benchmarks: wait for the renderer to finish every frame before returning from
    // paintGL, so that lastPaintSeconds() is the whole cost of drawing it.
    void setFinishEachFrame(bool on) { finishEachFrame_ = on; }
    double lastPaintSeconds() const { return lastPaintSeconds_; }
    long framesDrawn() const { return framesDrawn_; }

protected:
    bool event(QEvent* event) override;
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int w, int h) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct GpuMesh {
        std::unique_ptr<QOpenGLBuffer> buffer;
        int vertices = 0;
    };
    struct Posed {
        std::vector<Eigen::Isometry3d> frames;
        bool dirty = true;
    };

    void upload();
    void releaseGl();
    void pose(std::size_t robot);
    void drawLabels();

    scene::Assembly assembly_;
    std::vector<Posed> posed_;
    std::map<const scene::TriangleMesh*, GpuMesh> meshes_;
    QOpenGLShaderProgram program_;
    QOpenGLBuffer floor_{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer grid_{QOpenGLBuffer::VertexBuffer};
    int gridVertices_ = 0;
    bool glReady_ = false;
    bool framePosted_ = false;  // a request to draw is on its way through the event loop
    bool frameWanted_ = false;  // something changed since the last frame
    std::set<std::pair<int, int>> colliding_;
    OrbitCamera camera_;
    bool finishEachFrame_ = false;
    double lastPaintSeconds_ = 0;
    long framesDrawn_ = 0;
};

// Whether this platform can draw the 3D view; why not otherwise (German).
bool openGlAvailable(QString& why);

}  // namespace kinemo::standin

// The separation previews of the profiling dialog: the inks of a three-quarter grey, the
// ink curves along the grey axis, and the black-width curve.
#include "Orvik3Profiling.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPen>
#include <cmath>

#include "KvProfilerBinding.h"

int Orvik3Profiling::livePreviewScenes = 0;

namespace {

QGraphicsScene* replaceScene(QGraphicsScene*& scene)
{
    // The old scene goes at once (it leaves its view as it goes): scenes left for the event
    // loop would pile up while presets are saved one after another without one.
    delete scene;
    scene = nullptr;
    scene = new QGraphicsScene;
    ++Orvik3Profiling::livePreviewScenes;
    QObject::connect(scene, &QObject::destroyed, [] { --Orvik3Profiling::livePreviewScenes; });
    return scene;
}

// The black generation of the profiler's current options, or null.
void* separation(void* profiler)
{
    return profiler && KvGetProfilerSeparation_f ? KvGetProfilerSeparation_f(profiler) : nullptr;
}

// Frees what separation gave; nothing without one, or without the engine.
void release(void* trafo)
{
    if (trafo && KvFreeKvTrafoRef_f)
        KvFreeKvTrafoRef_f(trafo);
}

void convert(void* trafo, double grey, double out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0.0;
    const double in[3] = {grey, grey, grey};
    if (trafo && KvDoTrafo_f)
        KvDoTrafo_f(trafo, in, out);
}

} // namespace

void Orvik3Profiling::DoBarDiagram()
{
    QGraphicsScene* scene = replaceScene(barScene);
    scene->setSceneRect(-90, -180, 180, 180);
    void* trafo = separation(profiler);
    double out[4];
    convert(trafo, 75.0, out);
    release(trafo);
    const Qt::GlobalColor colours[4] = {Qt::cyan, Qt::magenta, Qt::yellow, Qt::black};
    for (int c = 0; c < 4; ++c)
    {
        const int h = int(-out[c]) * 2;
        scene->addRect(QRectF(-90 + 45 * c, 0, 45, h).normalized(), QPen(), QBrush(colours[c], Qt::SolidPattern));
    }
    graphicsView_3->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    graphicsView_3->setScene(scene);
    graphicsView_3->show();
}

void Orvik3Profiling::DoCurvesGraphic()
{
    QGraphicsScene* scene = replaceScene(curvesScene);
    scene->setSceneRect(0, -100, 100, 100);
    void* trafo = separation(profiler);
    const Qt::GlobalColor colours[4] = {Qt::cyan, Qt::magenta, Qt::yellow, Qt::black};
    QPointF previous[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    for (int i = 0; i < 100; ++i)
    {
        double out[4];
        convert(trafo, i, out);
        for (int c = 0; c < 4; ++c)
        {
            const QPointF point(i, -out[c]);
            scene->addLine(QLineF(previous[c], point), QPen(colours[c]));
            previous[c] = point;
        }
    }
    release(trafo);
    graphicsView->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    graphicsView->setScene(scene);
    graphicsView->show();
}

void Orvik3Profiling::DoBlackWidthCurve()
{
    QGraphicsScene* scene = replaceScene(blackWidthScene);
    QGraphicsPixmapItem* picture = scene->addPixmap(QPixmap(QStringLiteral(":/main/Images/blackwidth.png")));
    const qreal z = picture->zValue();
    const QRectF bounds = picture->boundingRect();
    scene->setSceneRect(bounds);
    const double w = bounds.width(), h = bounds.height();
    const double e = spinBox_4->value() * 0.01 * 0.125;
    QPointF previous;
    for (int i = 0; i < 100; ++i)
    {
        const double t = (i - 50) / 50.0;
        const double a = std::fabs(t);
        const QPointF point(0.5 * w + t * (0.125 + e) * w, 0.375 * h + std::pow(a, 1.5 - a) * (0.5 - e) * h);
        if (i >= 1)
            scene->addLine(QLineF(previous, point), QPen(Qt::red))->setZValue(int(z) + 1);
        previous = point;
    }
    graphicsView_2->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    graphicsView_2->setScene(scene);
    graphicsView_2->show();
}

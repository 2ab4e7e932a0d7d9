// A drag source for the end-to-end tests: a small window titled
// "kovra drag source" that, when pressed, drags the paths given as
// arguments as file URLs (text/uri-list), as a file manager does. The test
// presses it and moves the pointer with xdotool, so the drop travels over
// the X server's drag-and-drop protocol like any other. Prints "ready" once
// shown and "dropped <action>" when the drag ends; ends ten seconds later.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

class TKDragSource : public QWidget {
public:
    explicit TKDragSource(QList<QUrl> aUrls) : FUrls(std::move(aUrls))
    {
        setWindowTitle(QStringLiteral("kovra drag source"));
        setFixedSize(120, 80);
    }

protected:
    void showEvent(QShowEvent *) override
    {
        std::printf("ready\n");
        std::fflush(stdout);
    }
    void mousePressEvent(QMouseEvent *) override
    {
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setUrls(FUrls);
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("dropped %d\n", int(action));
        std::fflush(stdout);
        // The target asks for the data only once it has the drop: the
        // source must stay to hand it over (as a file manager does).
        QTimer::singleShot(10000, qApp, &QApplication::quit);
    }

private:
    QList<QUrl> FUrls;
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i)
        urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    TKDragSource source(urls);
    source.move(0, 100);
    source.show();
    return app.exec();
}

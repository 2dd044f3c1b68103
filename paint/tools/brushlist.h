// The program's single list of brushes, made on first use: the document
// hands it on to the view, and the renderer, the draw engine and the key
// handler read it.
//
// Until the brush tools bring the brushes, the list holds none.
#pragma once

class PictolBrushList {
public:
    static PictolBrushList *instance()
    {
        if (!single()) single() = new PictolBrushList;
        return single();
    }
    static void destroyInstance()
    {
        delete single();
        single() = nullptr;
    }
    // True when the list is enabled and holds at least one brush.
    bool brushAvailable() const { return false; }

private:
    PictolBrushList() = default;
    static PictolBrushList *&single()
    {
        static PictolBrushList *list = nullptr;
        return list;
    }
};

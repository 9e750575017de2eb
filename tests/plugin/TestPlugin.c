/* A plug-in library for the module manager's tests. It registers two factories,
   takes one of them back when it is unloaded and counts its initialisations in the
   application structure it is handed. */
#include <stdlib.h>

typedef void* (*CreateFunc)(long);
typedef void (*DestroyFunc)(void*);
typedef void (*RegisterFunc)(CreateFunc, DestroyFunc, const char*, const char*);

static void* CreateAnswer(long unused)
{
    (void)unused;
    int* value = malloc(sizeof(int));
    if (value != NULL) *value = 42;
    return value;
}

static void DestroyAnswer(void* object)
{
    free(object);
}

static void* CreateNothing(long unused)
{
    (void)unused;
    return NULL;
}

void InitPlugin(void* application)
{
    if (application != NULL) ++*(int*)application;
}

long RegisterModules(RegisterFunc add)
{
    add(CreateAnswer, DestroyAnswer, "TestAnswer", "test plug-in");
    add(CreateNothing, NULL, "TestNothing", "test plug-in");
    return 7;
}

void UnRegisterModules(RegisterFunc remove)
{
    remove(NULL, NULL, "TestAnswer", NULL);
}

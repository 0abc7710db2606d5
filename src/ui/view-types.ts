// Small types that the root and more than one view speak; a view never imports another view or
// the root, so they live below both.

export type AppView = 'workspace' | 'board';

export interface Position {
  x: number;
  y: number;
}
